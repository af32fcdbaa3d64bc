// The developer overlay and the build text it shows.
#include "game/scenes/debug_stats_scene.h"

#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/bitmap_font.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/node_factory.h"
#include "engine/video/graphics_driver.h"

#ifndef KYR_BUILD_NUMBER
// Used when the build defines no number. With both fallbacks in force, buildInfoText gives "Build:
// 0 Date: Thu, Jan 1 00:00:00 1970".
#define KYR_BUILD_NUMBER 0
#endif
#ifndef KYR_BUILD_TIME
#define KYR_BUILD_TIME 0
#endif

namespace game {

namespace {

// Pads to two digits, so 7 becomes "07". It expects 0 to 99, which the clamp and the divisions in
// buildInfoTextFor ensure.
void appendTwoDigits(stringw& text, s64 value) {
    if (value < 10) text.append(u"0");
    text.appendInt(static_cast<s32>(value));
}

}  // namespace

stringw buildInfoTextFor(s64 number, s64 secondsSince1970) {
    // Starts at Thursday because day 0, 1 January 1970, was one.
    static const c16* const kDays[7] = {u"Thu", u"Fri", u"Sat", u"Sun", u"Mon", u"Tue", u"Wed"};
    static const c16* const kMonths[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                           u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    // A negative time would give a negative remainder and index before the start of kDays.
    if (secondsSince1970 < 0) secondsSince1970 = 0;
    s64 days = secondsSince1970 / 86400;
    const s64 secondsOfDay = secondsSince1970 % 86400;
    // Has to be read before the shift below changes days, as kDays is aligned to 1970.
    const c16* weekday = kDays[days % 7];
    // The civil date of a day count (days from 1970-03-01 in 400-year eras).
    days += 719468;
    // After the shift, day 0 is 1 March of year 0. Years that start in March put the leap day
    // last, so month lengths need no leap-year case. An era is 400 years, or 146097 days.
    const s64 era = days / 146097;
    const s64 dayOfEra = days - era * 146097;
    // The corrections take out the leap days, so that dividing by 365 gives whole years. For 1
    // January 1970, dayOfEra is 135080 and (135080 - 92 + 3 - 0) / 365 gives 369.
    const s64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const s64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March on span 153 days. Day 306 gives index 10, which becomes January with
    // day 1.
    const s64 monthIndex = (5 * dayOfYear + 2) / 153;
    const s64 day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const s64 month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February belong to the March-based year before, hence the added 1: 369 + 1600 +
    // 1 is 1970.
    const s64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    stringw text(u"Build: ");
    text.appendInt(static_cast<s32>(number));
    text.append(u" Date: ");
    text.append(weekday);
    text.append(u", ");
    text.append(kMonths[month - 1]);
    text.append(u" ");
    text.appendInt(static_cast<s32>(day));
    text.append(u" ");
    appendTwoDigits(text, secondsOfDay / 3600);
    text.append(u":");
    appendTwoDigits(text, secondsOfDay / 60 % 60);
    text.append(u":");
    appendTwoDigits(text, secondsOfDay % 60);
    text.append(u" ");
    text.appendInt(static_cast<s32>(year));
    return text;
}

stringw buildInfoText() { return buildInfoTextFor(KYR_BUILD_NUMBER, KYR_BUILD_TIME); }

GDebugStatsScene::GDebugStatsScene(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GBaseSceneNode(key, parent, sceneManager) {
    sceneTimer_->interval = kRefreshIntervalMs;
}

// A failed attempt leaves statsText_ empty, so the next entry tries again. A missing font does not
// count as failure: the text is kept without one being set.
bool GDebugStatsScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    if (GBaseSceneNode::onNavigationStarted(event)) return true;
    if (event->to != this || statsText_) return false;
    NodeFactory* factory = getServices().getNodeFactory();
    RefHandle<BaseNode> node = factory ? factory->createNode(stringw(u"TextNode"), ResourceKey()) : RefHandle<BaseNode>();
    if (!node || !node->isKindOf(NodeTypeId::Text)) return false;
    TextNode* text = static_cast<TextNode*>(node.get());
    addChild(text);
    text->setPivotPoint(vector2d(0.0f, 0.0f));
    text->setPosition(vector3d(0.0f, 0.0f, 0.0f));
    if (ContentLookup* content = contentOwner(getResourceKey())) {
        RefHandle<Resource> font = content->get(kContentFont, stringw(u"fonts/Caption.kfnt"), true);
        if (font && font->contentType() == kContentFont) text->setFont(static_cast<FontBase*>(font.get()));
    }
    statsText_ = text;
    return true;
}

bool GDebugStatsScene::onControlClicked(CEventSceneControlClicked* event) {
    return GBaseSceneNode::onControlClicked(event);
}

// The text node gets its first content here, not when it is made. Without a text or a driver the
// tick is still taken, but nothing is written.
bool GDebugStatsScene::onTimer(u32 elapsedMs) {
    (void)GBaseSceneNode::onTimer(elapsedMs);
    EngineDevice* device = getDevice();
    IGraphicsDriver* driver = device ? device->getVideoDriver() : nullptr;
    TextNode* text = statsText_.get();
    if (!text || !driver) return true;
    stringw line = buildInfoText();
    line.append(u"\nfps: ");
    line.appendUInt(driver->getFrameRate());
    text->setText(line);
    return true;
}

}  // namespace game
