// Emission, the emitters' reflected values and their emitter XML.
#include "engine/nodes/particles/base_emitter.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"
#include "engine/device/engine_services.h"

#include <cmath>

namespace kyr {

namespace {

// A timer step turns elapsed time and a drawn rate into a number of due particles, appends them to
// the target pool and fills them from the emitter's ranges. The point and rectangle classes
// override the virtual position draw, and the rectangle class also the start scale. The settings
// can be reached in two ways: through a property table for each class, and through property sets,
// which the XML methods use. A clone is an empty emitter of the same class that then copies the
// settings; it emits nothing until it has a target pool and a timer manager.
constexpr const c8* kBaseName = "BaseEmitter";
constexpr const c8* kPointName = "PointEmitter";
constexpr const c8* kRectangleName = "RectangleEmitter";
constexpr f32 kMsPerSecond = 1000.0f;
constexpr f32 kSecondsPerMs = 0.001f;

// Fetched from the services on each call and dereferenced at once, so the services must have a
// random generator before the first emission. The emitters here share it, so adding, removing or
// reordering draws shifts the values that later draws receive.
RandomGenerator& random() { return *getServices().getRandomGenerator(); }

f32 rangeDraw(const vector2d& range) { return random().randomRange(range.X, range.Y); }

// A drawn lifetime in whole milliseconds: negative and non-finite draws give
// 0, draws beyond the 32-bit range its largest value.
u32 wholeMilliseconds(f32 ms) {
    // Negated because NaN fails every ordered comparison: it leaves here, while a test for ms <= 0
    // would let it through to the cast.
    if (!(ms > 0.0f)) return 0;
    // 4294967040 is the largest float below 2^32 and equals 0xFFFFFF00. Capping there keeps the
    // cast below in range, since converting a float that does not fit a u32 is undefined; positive
    // infinity ends here too.
    if (ms >= 4294967040.0f) return 0xFFFFFF00u;
    return static_cast<u32>(ms);
}

// An unchecked downcast: the accessors built on it may be called only with objects that really are
// BaseEmitters or derived from it.
BaseEmitter& self(Reflected& object) { return static_cast<BaseEmitter&>(object); }
const BaseEmitter& self(const Reflected& object) { return static_cast<const BaseEmitter&>(object); }

// A missing value or one of another type reads as empty text, so setting "Name" from such a value
// clears the name. The type id is tested first because the static_cast itself checks nothing.
stringc textOf(const RefHandle<CPropertyData>& value) {
    if (!value || value->typeId() != kPropertyTypeString) return stringc();
    return static_cast<const CPropertyDataString*>(value.get())->value;
}

// Null comes back for a missing value, for another property type and for a framed texture that is
// not an AtlasTexture. The setters pass that null on, so an unsuitable value removes the current
// texture instead of keeping it.
AtlasTexture* atlasOf(const RefHandle<CPropertyData>& value) {
    if (!value || value->typeId() != kPropertyTypeAtlasTexture) return nullptr;
    return dynamic_cast<AtlasTexture*>(static_cast<const CPropertyDataAtlasTexture*>(value.get())->getTexture());
}

RefHandle<CPropertyData> atlasValue(AtlasTexture* texture) {
    return RefHandle<CPropertyData>::adopt(new CPropertyDataAtlasTexture(RefHandle<FramedTexture>::share(texture)));
}

// The keys as "%08x" texts joined by ';'.
stringc colorKeysText(const array<color>& keys) {
    stringc text;
    for (u32 i = 0; i < keys.size(); ++i) {
        // The separator goes before every key but the first, so the text has no trailing ';' that
        // would split into an extra piece on reading. Keys 0xFFFF0000 and 0x80FFFFFF give
        // "ffff0000;80ffffff".
        if (i > 0) text.append(";");
        text.append(stringc::fromHex32(keys[i].value));
    }
    return text;
}

// Appends without clearing, so keys already in the array stay in front of the ones read. Empty
// text adds no key.
void appendColorKeys(const stringc& text, array<color>& keys) {
    if (text.empty()) return;
    for (const stringc& piece : splitString(text, ';')) keys.push_back(color(parseHex(piece.c_str())));
}

// A vector2d member reached through the table.
template <vector2d BaseEmitter::*Field>
void setRange(Reflected& o, const RefHandle<CPropertyData>& v) {
    // The member pointer is a template argument, so each instantiation is an ordinary function
    // whose address fits the table, and one body serves all the range fields.
    self(o).*Field = propertyToVector2d(v, kBaseName, "range");
}
template <vector2d BaseEmitter::*Field>
RefHandle<CPropertyData> getRange(const Reflected& o) {
    return CPropertyDataVector2d::create(self(o).*Field);
}
template <color BaseEmitter::*Field>
void setColour(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).*Field = propertyToColor(v, kBaseName, "colour");
}
template <color BaseEmitter::*Field>
RefHandle<CPropertyData> getColour(const Reflected& o) {
    return CPropertyDataColor::create(self(o).*Field);
}
template <f32 BaseEmitter::*Field>
void setFloat(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).*Field = propertyToFloat(v, kBaseName, "variation");
}
template <f32 BaseEmitter::*Field>
RefHandle<CPropertyData> getFloat(const Reflected& o) {
    return CPropertyDataFloat::create(self(o).*Field);
}

void setName(Reflected& o, const RefHandle<CPropertyData>& v) { self(o).setName(textOf(v)); }
RefHandle<CPropertyData> getName(const Reflected& o) {
    return RefHandle<CPropertyData>::adopt(new CPropertyDataString(self(o).getName()));
}
void setAtlas(Reflected& o, const RefHandle<CPropertyData>& v) { self(o).setTexture(atlasOf(v)); }
RefHandle<CPropertyData> getAtlas(const Reflected& o) { return atlasValue(self(o).getTexture()); }

// These names are separate from those in writeProperties and readProperties and do not all match:
// the accelerations are "AccelXRange" and "AccelYRange" here but "AccelerationXRange" and
// "AccelerationYRange" there. The colour keys have no entry here and travel only through property
// sets. Renaming an entry changes what callers of the table must ask for.
void addBaseProperties(PropertyTable& table) {
    table.add("Name", &setName, &getName);
    table.add("AtlasTexture", &setAtlas, &getAtlas);
    table.add("PPSRange", &setRange<&BaseEmitter::rateRange>, &getRange<&BaseEmitter::rateRange>);
    table.add("LifeTimeRange", &setRange<&BaseEmitter::lifetimeRange>, &getRange<&BaseEmitter::lifetimeRange>);
    table.add("VelocityXRange", &setRange<&BaseEmitter::velocityXRange>, &getRange<&BaseEmitter::velocityXRange>);
    table.add("VelocityYRange", &setRange<&BaseEmitter::velocityYRange>, &getRange<&BaseEmitter::velocityYRange>);
    table.add("VelocityRotationAngleRange", &setRange<&BaseEmitter::velocityRotationRange>,
              &getRange<&BaseEmitter::velocityRotationRange>);
    table.add("AccelXRange", &setRange<&BaseEmitter::accelerationXRange>,
              &getRange<&BaseEmitter::accelerationXRange>);
    table.add("AccelYRange", &setRange<&BaseEmitter::accelerationYRange>,
              &getRange<&BaseEmitter::accelerationYRange>);
    table.add("AngleRange", &setRange<&BaseEmitter::angleRange>, &getRange<&BaseEmitter::angleRange>);
    table.add("AngVelocityRange", &setRange<&BaseEmitter::angularVelocityRange>,
              &getRange<&BaseEmitter::angularVelocityRange>);
    table.add("ColorStart", &setColour<&BaseEmitter::startColor>, &getColour<&BaseEmitter::startColor>);
    table.add("ColorEnd", &setColour<&BaseEmitter::endColor>, &getColour<&BaseEmitter::endColor>);
    table.add("ColorVariation", &setFloat<&BaseEmitter::colorVariation>, &getFloat<&BaseEmitter::colorVariation>);
    table.add("ScaleRange", &setRange<&BaseEmitter::scaleRange>, &getRange<&BaseEmitter::scaleRange>);
    table.add("ScaleVariation", &setFloat<&BaseEmitter::scaleVariation>, &getFloat<&BaseEmitter::scaleVariation>);
    table.add("StartScaleTimeRange", &setRange<&BaseEmitter::fadeInRange>, &getRange<&BaseEmitter::fadeInRange>);
}

PointEmitter& point(Reflected& o) { return static_cast<PointEmitter&>(o); }
const PointEmitter& point(const Reflected& o) { return static_cast<const PointEmitter&>(o); }
void setRadius(Reflected& o, const RefHandle<CPropertyData>& v) {
    point(o).radiusRange = propertyToVector2d(v, kPointName, "RadiusRange");
}
RefHandle<CPropertyData> getRadius(const Reflected& o) { return CPropertyDataVector2d::create(point(o).radiusRange); }
void addPointProperties(PropertyTable& table) { table.add("RadiusRange", &setRadius, &getRadius); }

RectangleEmitter& rectangle(Reflected& o) { return static_cast<RectangleEmitter&>(o); }
const RectangleEmitter& rectangle(const Reflected& o) { return static_cast<const RectangleEmitter&>(o); }
void setXRange(Reflected& o, const RefHandle<CPropertyData>& v) {
    rectangle(o).xRange = propertyToVector2d(v, kRectangleName, "XRange");
}
RefHandle<CPropertyData> getXRange(const Reflected& o) { return CPropertyDataVector2d::create(rectangle(o).xRange); }
void setYRange(Reflected& o, const RefHandle<CPropertyData>& v) {
    rectangle(o).yRange = propertyToVector2d(v, kRectangleName, "YRange");
}
RefHandle<CPropertyData> getYRange(const Reflected& o) { return CPropertyDataVector2d::create(rectangle(o).yRange); }
void addRectangleProperties(PropertyTable& table) {
    table.add("XRange", &setXRange, &getXRange);
    table.add("YRange", &setYRange, &getYRange);
}

// A value equal to its default is left out, and readRange leaves a field alone when its name is
// absent. Write and read therefore agree only if the default passed here matches the field's
// initial value in the class and the reading emitter is freshly made.
void writeRange(PropertySet& set, const c8* name, const vector2d& value, const vector2d& defaultValue) {
    if (!(value == defaultValue)) set.add(name, CPropertyDataVector2d::create(value));
}

void readRange(const PropertySet& set, const c8* name, vector2d& field) {
    if (set.indexOf(name) >= 0) field = propertyToVector2d(set.get(name), kBaseName, name);
}

}  // namespace

// ---- BaseEmitter ----

BaseEmitter::BaseEmitter(const ResourceKey& key) : Resource(key, 0) { interval = kTimerInterval; }

BaseEmitter::~BaseEmitter() { texture_ = nullptr; }

RefHandle<BaseEmitter> BaseEmitter::createSame(const ResourceKey& key) const { return makeRef<BaseEmitter>(key); }

// Both calls are virtual, so cloning through a BaseEmitter yields the real class with its own
// ranges. A subclass with new fields has to override createSame and copyFrom together, or its
// clones lose the class or the fields.
RefHandle<BaseEmitter> BaseEmitter::cloneEmitter() const {
    RefHandle<BaseEmitter> copy = createSame(resourceKey_);
    copy->copyFrom(*this);
    return copy;
}

RefHandle<Resource> BaseEmitter::clone() const { return cloneEmitter(); }

// The table is a function-local static, one for the class and not one for each emitter. The
// parent's table function and this class's adder are handed over together, which is how the
// subclasses build on the entries listed here.
const PropertyTable& BaseEmitter::classPropertyTable() {
    static ClassPropertyTable table;
    return buildPropertyTable(table, &Reflected::classPropertyTable, &addBaseProperties);
}

const PropertyTable& BaseEmitter::getPropertyTable() const { return classPropertyTable(); }

const stringw& BaseEmitter::className() const {
    static const stringw name(u"BaseEmitter");
    return name;
}

const stringc& BaseEmitter::classNameA() const {
    static const stringc name(kBaseName);
    return name;
}

// Only settings that differ from the defaults go into the set, so an untouched emitter adds
// nothing. The literals repeat the initial values of the fields and have to change along with
// them.
void BaseEmitter::writeProperties(PropertySet& set) const {
    if (!name_.empty()) set.add("Name", RefHandle<CPropertyData>::adopt(new CPropertyDataString(name_)));
    if (texture_) set.add("AtlasTexture", atlasValue(texture_.get()));
    writeRange(set, "PPSRange", rateRange, vector2d(10.0f, 10.0f));
    writeRange(set, "LifeTimeRange", lifetimeRange, vector2d(2000.0f, 3000.0f));
    if (!colorKeys_.empty()) {
        set.add("ColorsRange", RefHandle<CPropertyData>::adopt(new CPropertyDataString(colorKeysText(colorKeys_))));
    }
    const vector2d zero;
    writeRange(set, "VelocityXRange", velocityXRange, zero);
    writeRange(set, "VelocityYRange", velocityYRange, zero);
    writeRange(set, "VelocityRotationAngleRange", velocityRotationRange, zero);
    writeRange(set, "AccelerationXRange", accelerationXRange, zero);
    writeRange(set, "AccelerationYRange", accelerationYRange, zero);
    writeRange(set, "AngleRange", angleRange, zero);
    writeRange(set, "AngVelocityRange", angularVelocityRange, zero);
    if (startColor.value != 0xFFFFFFFFu) set.add("ColorStart", CPropertyDataColor::create(startColor));
    if (endColor.value != 0xFFFFFFFFu) set.add("ColorEnd", CPropertyDataColor::create(endColor));
    if (colorVariation != 0.0f) set.add("ColorVariation", CPropertyDataFloat::create(colorVariation));
    writeRange(set, "ScaleRange", scaleRange, vector2d(1.0f, 1.0f));
    if (scaleVariation != 0.0f) set.add("ScaleVariation", CPropertyDataFloat::create(scaleVariation));
    writeRange(set, "StartScaleTimeRange", fadeInRange, zero);
}

// Each setting is taken only if its name is in the set; the others keep their current values.
// Reading into a used emitter thus overlays it and does not reset it.
void BaseEmitter::readProperties(const PropertySet& set) {
    if (set.indexOf("Name") >= 0) name_ = textOf(set.get("Name"));
    if (set.indexOf("AtlasTexture") >= 0) setTexture(atlasOf(set.get("AtlasTexture")));
    readRange(set, "PPSRange", rateRange);
    readRange(set, "LifeTimeRange", lifetimeRange);
    // Unlike the other settings this one adds to what is there: reading two sets with two keys
    // each leaves four keys.
    if (set.indexOf("ColorsRange") >= 0) appendColorKeys(textOf(set.get("ColorsRange")), colorKeys_);
    readRange(set, "VelocityXRange", velocityXRange);
    readRange(set, "VelocityYRange", velocityYRange);
    readRange(set, "VelocityRotationAngleRange", velocityRotationRange);
    readRange(set, "AccelerationXRange", accelerationXRange);
    readRange(set, "AccelerationYRange", accelerationYRange);
    readRange(set, "AngleRange", angleRange);
    readRange(set, "AngVelocityRange", angularVelocityRange);
    if (set.indexOf("ColorStart") >= 0) startColor = propertyToColor(set.get("ColorStart"), kBaseName, "ColorStart");
    if (set.indexOf("ColorEnd") >= 0) endColor = propertyToColor(set.get("ColorEnd"), kBaseName, "ColorEnd");
    if (set.indexOf("ColorVariation") >= 0) {
        colorVariation = propertyToFloat(set.get("ColorVariation"), kBaseName, "ColorVariation");
    }
    readRange(set, "ScaleRange", scaleRange);
    if (set.indexOf("ScaleVariation") >= 0) {
        scaleVariation = propertyToFloat(set.get("ScaleVariation"), kBaseName, "ScaleVariation");
    }
    readRange(set, "StartScaleTimeRange", fadeInRange);
}

// A null manager has the same effect as stop and still returns true. The accumulator is not reset,
// so time left over from an earlier run counts towards the first particle of the next.
bool BaseEmitter::start(CTimerManager* timers) {
    setTimerManager(timers);
    return true;
}

void BaseEmitter::stop() { setTimerManager(nullptr); }

// The texture handle is copied, not the texture, so both emitters refer to the same one. The
// subclasses call this first and then add their ranges.
void BaseEmitter::copyFrom(const BaseEmitter& source) {
    if (&source == this) return;
    name_ = source.name_;
    texture_ = source.texture_;
    rateRange = source.rateRange;
    lifetimeRange = source.lifetimeRange;
    colorKeys_ = source.colorKeys_;
    velocityXRange = source.velocityXRange;
    velocityYRange = source.velocityYRange;
    velocityRotationRange = source.velocityRotationRange;
    accelerationXRange = source.accelerationXRange;
    accelerationYRange = source.accelerationYRange;
    angleRange = source.angleRange;
    angularVelocityRange = source.angularVelocityRange;
    startColor = source.startColor;
    endColor = source.endColor;
    colorVariation = source.colorVariation;
    scaleRange = source.scaleRange;
    scaleVariation = source.scaleVariation;
    fadeInRange = source.fadeInRange;
}

vector2d BaseEmitter::getEmitPosition() { return position_; }

f32 BaseEmitter::getStartScale() { return scaleRange.X; }

bool BaseEmitter::onTimer(u32 elapsedMs) {
    if (!pool_) return false;
    accumulator_ += static_cast<f32>(elapsedMs);
    // The rate is drawn afresh on each step and applied to all the time saved so far, including
    // time gathered under earlier draws.
    const f32 rate = rangeDraw(rateRange);
    // A rate of zero or less (or none at all) emits nothing; its time is
    // not saved up for a later burst.
    if (!(rate > 0.0f) || !std::isfinite(rate)) {
        accumulator_ = 0.0f;
        return true;
    }
    const f32 particleInterval = kMsPerSecond / rate;
    // At 10 particles per second the interval is 100 ms. Steps of 30 ms bring the accumulator to
    // 120 at the fourth, so one particle is due and 20 ms remain for the next. Truncating to whole
    // particles is what lets slow rates build up over several steps.
    const f32 due = std::trunc(accumulator_ / particleInterval);
    if (!(due >= 1.0f)) return true;
    // Time is taken off for all due particles, before the room in the pool is known. Those that do
    // not fit are dropped, so a full pool causes no burst once space returns.
    accumulator_ -= particleInterval * due;
    // Compared as floats first: a huge rate must not overflow the count.
    const u32 room = pool_->size() < kParticlePoolCapacity ? kParticlePoolCapacity - pool_->size() : 0;
    // With 50 due and room for 20, 20 are emitted; with 3 due, the cast gives 3. The room is 0
    // when the pool is at or over capacity, since the plain subtraction would wrap around.
    const u32 count = due < static_cast<f32>(room) ? static_cast<u32>(due) : room;
    for (u32 i = 0; i < count; ++i) {
        pool_->push_back(Particle());
        // The element is looked up after the push, because growing the array may move its contents
        // and leave an older reference dangling.
        emitOne((*pool_)[pool_->size() - 1]);
    }
    return true;
}

// Expects a newly constructed particle: the colour and size rates are written only when there is a
// lifetime. Particles emitted in one step all start at age 0, with no offset for when they fell
// due within it.
void BaseEmitter::emitOne(Particle& p) {
    p.age = 0;
    p.lifetime = wholeMilliseconds(rangeDraw(lifetimeRange));
    const vector2d at = getEmitPosition();
    p.x = at.X;
    p.y = at.Y;
    p.velocityX = rangeDraw(velocityXRange);
    p.velocityY = rangeDraw(velocityYRange);
    // With a zero range the turn is skipped and no random value is used up. Otherwise the velocity
    // is rotated by a whole number of degrees, halves going up: a draw of 12.5 turns by 13, one of
    // -12.5 by -12.
    if (!(velocityRotationRange == vector2d())) {
        const f32 turn = rangeDraw(velocityRotationRange);
        const vector2d v = rotateByDegrees(vector2d(p.velocityX, p.velocityY), wholeDegrees(std::floor(turn + 0.5f)));
        p.velocityX = v.X;
        p.velocityY = v.Y;
    }
    p.accelerationX = rangeDraw(accelerationXRange);
    p.accelerationY = rangeDraw(accelerationYRange);
    p.angle = rangeDraw(angleRange);
    p.angularVelocity = rangeDraw(angularVelocityRange);
    p.angularAcceleration = 0.0f;
    p.colour = colorf(startColor);
    const colorf end(endColor);
    // A particle of no lifetime dies at its first update and never shows;
    // its rates stay 0 rather than infinite.
    const f32 lifeSeconds = static_cast<f32>(p.lifetime) * kSecondsPerMs;
    if (p.lifetime > 0) {
        // Change per second for each channel, so that the end colour is reached as the lifetime
        // runs out. A channel going from 1 to 0 over 2000 ms gets -0.5.
        p.colourChange = colorf((end.R - p.colour.R) / lifeSeconds, (end.G - p.colour.G) / lifeSeconds,
                                (end.B - p.colour.B) / lifeSeconds, (end.A - p.colour.A) / lifeSeconds);
    }
    // Virtual, so the start size may be a random draw. It is stored first and used below for the
    // size rate, because a second call could return a different size.
    p.startSize = getStartScale();
    p.size = p.startSize;
    const f32 fadeIn = rangeDraw(fadeInRange);
    // A fade-in has to be shorter than the lifetime, otherwise there is none. The strict
    // comparison also keeps the divisor of the size rate above zero.
    const bool fades = fadeIn >= 0.0f && fadeIn < static_cast<f32>(p.lifetime);
    p.fadeInTotal = fades ? fadeIn : 0.0f;
    p.fadeInLeft = p.fadeInTotal;
    if (p.lifetime > 0) {
        // The size changes only over the time after the fade-in. From scale 1 to 3 with a lifetime
        // of 2500 ms and a fade-in of 500 ms, the rate is 2 / 2 s = 1 per second.
        p.sizeRate = (scaleRange.Y - p.startSize) / ((static_cast<f32>(p.lifetime) - p.fadeInTotal) * kSecondsPerMs);
    }
}

// The "Type" attribute is not looked at here, so the caller must already have made an emitter of
// the right class. Elements other than "Properties" are passed over, and the loop also ends when
// the reader has no more nodes.
void BaseEmitter::readXml(XmlReader* reader) {
    if (!reader) return;
    // An empty element has no closing tag to wait for.
    if (reader->getNodeType() == XmlNodeType::Element && reader->getNodeName() == u"ParticleEmitter" &&
        reader->isEmptyElement()) {
        return;
    }
    while (reader->read()) {
        const XmlNodeType type = reader->getNodeType();
        if (type == XmlNodeType::ElementEnd && reader->getNodeName() == u"ParticleEmitter") return;
        if (type != XmlNodeType::Element || !(reader->getNodeName() == u"Properties")) continue;
        // Each block gets a new set, so nothing carries over between blocks; they are applied in
        // file order and a later one overrides an earlier one. A block that fails to read changes
        // no setting.
        RefHandle<PropertySet> set = makeRef<PropertySet>(contentOwner(resourceKey_));
        if (set->readXml(reader, true, stringw(u"Properties"))) readProperties(*set);
    }
}

void BaseEmitter::writeXml(XmlWriter* writer) const {
    if (!writer) return;
    const stringw& type = className();
    writer->writeElement(u"ParticleEmitter", false, u"Type", type.c_str());
    writer->writeLineBreak();
    RefHandle<PropertySet> set = makeRef<PropertySet>(contentOwner(resourceKey_));
    writeProperties(*set);
    // The block is omitted for an emitter at its defaults. The result is ignored, so the element
    // is closed even if writing the block fails.
    if (set->getCount() > 0) (void)set->writeXml(writer, false, stringw(u"Properties"), true);
    writer->writeClosingTag(u"ParticleEmitter");
    writer->writeLineBreak();
}

// ---- PointEmitter ----

RefHandle<BaseEmitter> PointEmitter::createSame(const ResourceKey& key) const { return makeRef<PointEmitter>(key); }

const PropertyTable& PointEmitter::classPropertyTable() {
    static ClassPropertyTable table;
    return buildPropertyTable(table, &BaseEmitter::classPropertyTable, &addPointProperties);
}

const PropertyTable& PointEmitter::getPropertyTable() const { return classPropertyTable(); }

const stringw& PointEmitter::className() const {
    static const stringw name(u"PointEmitter");
    return name;
}

const stringc& PointEmitter::classNameA() const {
    static const stringc name(kPointName);
    return name;
}

void PointEmitter::writeProperties(PropertySet& set) const {
    BaseEmitter::writeProperties(set);
    writeRange(set, "RadiusRange", radiusRange, vector2d());
}

void PointEmitter::readProperties(const PropertySet& set) {
    BaseEmitter::readProperties(set);
    readRange(set, "RadiusRange", radiusRange);
}

// A source of another class still supplies the base settings, while this emitter keeps its own
// radius range.
void PointEmitter::copyFrom(const BaseEmitter& source) {
    BaseEmitter::copyFrom(source);
    if (const auto* other = dynamic_cast<const PointEmitter*>(&source)) radiusRange = other->radiusRange;
}

vector2d PointEmitter::getEmitPosition() {
    const vector2d at = getPosition();
    const f32 radius = rangeDraw(radiusRange);
    // A radius of zero or less, or NaN, emits at the centre and draws no angle.
    if (!(radius > 0.0f)) return at;
    const s32 degrees = static_cast<s32>(random().randRange(0, 359));
    // With the emitter at (100, 50), a radius of 10 and 90 degrees, the particle starts at (100,
    // 60).
    return vector2d(at.X + radius * cosDegrees(degrees), at.Y + radius * sinDegrees(degrees));
}

// ---- RectangleEmitter ----

RefHandle<BaseEmitter> RectangleEmitter::createSame(const ResourceKey& key) const {
    return makeRef<RectangleEmitter>(key);
}

const PropertyTable& RectangleEmitter::classPropertyTable() {
    static ClassPropertyTable table;
    return buildPropertyTable(table, &BaseEmitter::classPropertyTable, &addRectangleProperties);
}

const PropertyTable& RectangleEmitter::getPropertyTable() const { return classPropertyTable(); }

const stringw& RectangleEmitter::className() const {
    static const stringw name(u"RectangleEmitter");
    return name;
}

const stringc& RectangleEmitter::classNameA() const {
    static const stringc name(kRectangleName);
    return name;
}

void RectangleEmitter::writeProperties(PropertySet& set) const {
    BaseEmitter::writeProperties(set);
    writeRange(set, "XRange", xRange, vector2d());
    writeRange(set, "YRange", yRange, vector2d());
}

void RectangleEmitter::readProperties(const PropertySet& set) {
    BaseEmitter::readProperties(set);
    readRange(set, "XRange", xRange);
    readRange(set, "YRange", yRange);
}

void RectangleEmitter::copyFrom(const BaseEmitter& source) {
    BaseEmitter::copyFrom(source);
    if (const auto* other = dynamic_cast<const RectangleEmitter*>(&source)) {
        xRange = other->xRange;
        yRange = other->yRange;
    }
}

// The four bands have the same chance whatever their area, and they overlap at the corners because
// each spans the full outer extent along its length. With xRange (10, 20) and yRange (5, 15), side
// 0 gives x from -20 to 20 and y from 5 to 15, side 1 gives x from 10 to 20 and y from -15 to 15;
// sides 2 and 3 mirror them.
vector2d RectangleEmitter::getEmitPosition() {
    // The low two bits of one step's value are those of its low word.
    const u32 side = random().randRange(0, 3);
    const f32 xi = xRange.X;
    const f32 xo = xRange.Y;
    const f32 yi = yRange.X;
    const f32 yo = yRange.Y;
    f32 dx = 0.0f;
    f32 dy = 0.0f;
    switch (side) {
        case 0:
            dx = random().randomRange(-xo, xo);
            dy = random().randomRange(yi, yo);
            break;
        case 1:
            dx = random().randomRange(xi, xo);
            dy = random().randomRange(-yo, yo);
            break;
        case 2:
            dx = random().randomRange(-xo, xo);
            dy = random().randomRange(-yi, -yo);
            break;
        default:
            dx = random().randomRange(-xi, -xo);
            dy = random().randomRange(-yo, yo);
            break;
    }
    const vector2d at = getPosition();
    return vector2d(at.X + dx, at.Y + dy);
}

// A start scale of 1 with a variation of 0.25 draws between 0.75 and 1.25. The end scale is not
// varied: emitOne derives the size rate from the drawn start, so particles still head for
// scaleRange.Y.
f32 RectangleEmitter::getStartScale() {
    const f32 low = scaleRange.X - scaleVariation;
    return random().randomRange(low, scaleRange.X + scaleVariation);
}

}  // namespace kyr
