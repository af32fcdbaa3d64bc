// The distortion sprite: its grid and triangle strip, the bilinear and
// projective mappings of the image frame onto the corners, drawing, the hit
// test against the quadrilateral and the property exchange.
#include "game/nodes/distortion_sprite_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/property_table.h"
#include "engine/core/scalar.h"
#include "engine/video/driver_texture.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/quad_batch.h"
#include "game/nodes/atlas_values.h"

#include <cmath>

namespace game {

namespace {

// Warps one atlas image onto four corner points by moving the vertices of a small grid, while the
// texture coordinates stay evenly spaced. Setters that affect the shape store their value and
// raise dirty flags, and the work waits until render calls updateGeometry. There the grid must
// come first, since the position and texture passes give up unless the vertex count matches the
// grid size. Positions come from a small linear system solved for the current corners, and
// positionsValid_ keeps render from drawing vertices that were never placed. Hit testing bypasses
// the grid and works from the corners and the world matrix alone.
constexpr s32 kMaterialSpriteColorModulate = 24;
// Pivots within this of zero do not count.
constexpr f32 kPivotEpsilon = 1e-6f;

// Solves a * x = b in place for N unknowns and K right-hand sides (column k
// of b is b[row][k]) by Gaussian elimination with partial pivoting, in
// single precision; the solutions replace b. False when a column has no
// usable pivot.
template <u32 N, u32 K>
bool solve(f32 (&a)[N][N], f32 (&b)[N][K]) {
    // Forward pass: each pivot row is scaled to a leading one and then cleared from the rows
    // below, which leaves an upper triangle for the backward pass. Both arrays are overwritten,
    // and after a false return b holds half-reduced numbers rather than a solution.
    for (u32 col = 0; col < N; ++col) {
        u32 pivot = col;
        for (u32 row = col + 1; row < N; ++row) {
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
        }
        // Written as a negated "greater than" so that a NaN pivot, for which every comparison is
        // false, also counts as unusable.
        if (!(std::fabs(a[pivot][col]) > kPivotEpsilon)) return false;
        if (pivot != col) {
            for (u32 j = 0; j < N; ++j) std::swap(a[col][j], a[pivot][j]);
            for (u32 k = 0; k < K; ++k) std::swap(b[col][k], b[pivot][k]);
        }
        // Copied first, because the loop below overwrites a[col][col] with one on its first step.
        const f32 p = a[col][col];
        for (u32 j = col; j < N; ++j) a[col][j] /= p;
        for (u32 k = 0; k < K; ++k) b[col][k] /= p;
        for (u32 row = col + 1; row < N; ++row) {
            // Taken by value for the same reason as the pivot: the first subtraction turns
            // a[row][col] into zero.
            const f32 f = a[row][col];
            if (f == 0.0f) continue;
            for (u32 j = col; j < N; ++j) a[row][j] -= f * a[col][j];
            for (u32 k = 0; k < K; ++k) b[row][k] -= f * b[col][k];
        }
    }
    // Back substitution from the last row up. The test reads row before lowering it, so the
    // unsigned counter visits N-1 down to 0 and stops without wrapping into the body. The pivots
    // are already one, so no division is left.
    for (u32 row = N; row-- > 0;) {
        for (u32 j = row + 1; j < N; ++j) {
            for (u32 k = 0; k < K; ++k) b[row][k] -= a[row][j] * b[j][k];
        }
    }
    return true;
}

// The mapping of the source frame onto the corners.
struct Mapping {
    // Chooses which of the two coefficient sets map reads; the other one stays zero.
    bool perspective = false;
    // Bilinear: c[i][axis] for x = c0 + c1 s t + c2 s + c3 t. Projective:
    // h[0..7].
    f32 c[4][2] = {};
    // Eight rows of one column, so that the array can be passed to solve directly as its
    // right-hand side.
    f32 h[8][1] = {};

    // For a source square from 0 to 1 and the corners (0,0), (100,0), (200,200), (0,100), the
    // centre (0.5, 0.5) lands on (75,75) bilinearly, the mean of the corners. Projectively it
    // lands on (50,50), where the diagonals cross.
    [[nodiscard]] vector2d map(f32 s, f32 t) const {
        if (!perspective) {
            return vector2d(c[0][0] + c[1][0] * s * t + c[2][0] * s + c[3][0] * t,
                            c[0][1] + c[1][1] * s * t + c[2][1] * s + c[3][1] * t);
        }
        // This can reach zero on the mapping's horizon line, where the division yields no finite
        // point; computePositions checks each result for that.
        const f32 q = 1.0f + h[6][0] * s + h[7][0] * t;
        return vector2d((h[0][0] + h[1][0] * s + h[2][0] * t) / q, (h[3][0] + h[4][0] * s + h[5][0] * t) / q);
    }
};

// Finds the coefficients that carry source[i] exactly onto target[i], so both arrays must list the
// corners in the same order. The targets are written into the coefficient array first and solve
// replaces them with the answer. On false, out must not be used for mapping.
bool solveMapping(const vector2d (&source)[4], const vector2d (&target)[4], bool perspective, Mapping& out) {
    out.perspective = perspective;
    if (!perspective) {
        f32 a[4][4];
        for (u32 i = 0; i < 4; ++i) {
            const f32 s = source[i].X, t = source[i].Y;
            a[i][0] = 1.0f;
            a[i][1] = s * t;
            a[i][2] = s;
            a[i][3] = t;
            out.c[i][0] = target[i].X;
            out.c[i][1] = target[i].Y;
        }
        return solve(a, out.c);
    }
    // Multiplying x = (h0 + h1 s + h2 t) / (1 + h6 s + h7 t) by its denominator gives h0 + h1 s +
    // h2 t - s x h6 - t x h7 = x, which is linear in the unknowns. Each corner gives one such row
    // for x and one for y, hence eight equations for eight unknowns.
    f32 a[8][8] = {};
    for (u32 i = 0; i < 4; ++i) {
        const f32 s = source[i].X, t = source[i].Y, x = target[i].X, y = target[i].Y;
        f32* rx = a[2 * i];
        f32* ry = a[2 * i + 1];
        rx[0] = 1.0f;
        rx[1] = s;
        rx[2] = t;
        rx[6] = -s * x;
        rx[7] = -t * x;
        ry[3] = 1.0f;
        ry[4] = s;
        ry[5] = t;
        ry[6] = -s * y;
        ry[7] = -t * y;
        out.h[2 * i][0] = x;
        out.h[2 * i + 1][0] = y;
    }
    return solve(a, out.h);
}

bool isFinite(const vector2d& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

// Rounds before limiting, so 4.6 gives 5, 0 gives 3 and 20 gives 15. The upper limit also keeps
// the largest grid at 225 vertices, well within 16-bit indices.
s32 gridComponent(f32 value) {
    const s32 rounded = roundToNearest(value);
    return rounded < GDistortionSpriteNode::kMinGridSize   ? GDistortionSpriteNode::kMinGridSize
           : rounded > GDistortionSpriteNode::kMaxGridSize ? GDistortionSpriteNode::kMaxGridSize
                                                           : rounded;
}

// The cast is unchecked, so this pair may only serve objects of this class; declareProperties
// registers it in this class's table.
void setAtlas(Reflected& o, const RefHandle<CPropertyData>& v) {
    static_cast<GDistortionSpriteNode&>(o).setAtlasTexture(atlasFromValue(v));
}
RefHandle<CPropertyData> getAtlas(const Reflected& o) {
    return atlasValue(static_cast<const GDistortionSpriteNode&>(o).getAtlasTexture());
}

}  // namespace

// Both materials get the same flat 2D setup, without lighting or depth, and differ in filtering,
// wireframe and culling.
GDistortionSpriteNode::GDistortionSpriteNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager) {
    for (Material* m : {&material_, &gridMaterial_}) {
        m->materialType = kMaterialSpriteColorModulate;
        m->layerCount = 1;
        m->lighting = false;
        m->gouraudShading = false;
        m->depthTest = 0;
        m->depthWrite = false;
    }
    material_.additiveBlend = false;
    // Clamping keeps the bilinear filter from blending in the opposite edge when the frame touches
    // the border of the texture.
    material_.layers[0].wrapMode = static_cast<u8>(TextureWrapMode::Clamp);
    material_.layers[0].bilinearFilter = true;
    material_.layers[0].trilinearFilter = false;
    material_.layers[0].anisotropy = 0;
    // Must stay the opposite of renderBackSide_, which starts as false; setRenderBackSide keeps
    // the two in step.
    material_.cullBack = true;
    gridMaterial_.wireframe = true;
    gridMaterial_.cullBack = false;
}

GDistortionSpriteNode::~GDistortionSpriteNode() {
    // Cleared before atlas_ gives up its reference, so that the layer's plain pointer never
    // outlives the image it points at.
    material_.layers[0].texture = nullptr;
    atlas_ = nullptr;
}

// ---- Reflection ----

void GDistortionSpriteNode::declareProperties(PropertyTable& table) {
    addProperty<"FlipX", &GDistortionSpriteNode::setFlipX, &GDistortionSpriteNode::getFlipX>(table);
    addProperty<"FlipY", &GDistortionSpriteNode::setFlipY, &GDistortionSpriteNode::getFlipY>(table);
    addProperty<"AdditiveBlending", &GDistortionSpriteNode::setAdditiveBlending,
                &GDistortionSpriteNode::getAdditiveBlending>(table);
    // Registered through free functions because the stored value has to be converted to and from
    // an atlas texture.
    table.add("AtlasTexture", &setAtlas, &getAtlas);
    addProperty<"GridSize", &GDistortionSpriteNode::setGridSize, &GDistortionSpriteNode::getGridSize>(table);
    addProperty<"UpperLeftPoint", &GDistortionSpriteNode::setUpperLeftPoint,
                &GDistortionSpriteNode::getUpperLeftPoint>(table);
    addProperty<"UpperRightPoint", &GDistortionSpriteNode::setUpperRightPoint,
                &GDistortionSpriteNode::getUpperRightPoint>(table);
    addProperty<"LowerLeftPoint", &GDistortionSpriteNode::setLowerLeftPoint,
                &GDistortionSpriteNode::getLowerLeftPoint>(table);
    addProperty<"LowerRightPoint", &GDistortionSpriteNode::setLowerRightPoint,
                &GDistortionSpriteNode::getLowerRightPoint>(table);
    addProperty<"Perspective", &GDistortionSpriteNode::setPerspective, &GDistortionSpriteNode::getPerspective>(table);
    addProperty<"RenderBackSide", &GDistortionSpriteNode::setRenderBackSide,
                &GDistortionSpriteNode::getRenderBackSide>(table);
    addProperty<"ShowGrid", &GDistortionSpriteNode::setShowGrid, &GDistortionSpriteNode::getShowGrid>(table);
    // Works as a button: setting true resets the corners, setting false does nothing.
    addProperty<"Reset", &GDistortionSpriteNode::setReset, &GDistortionSpriteNode::getReset>(table);
}

// Flags are written only when true and the grid size only when it differs from the default, while
// the corners are written every time. ShowGrid and Reset are not part of the saved set.
void GDistortionSpriteNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    if (flipX_) set.add("FlipX", CPropertyDataBool::create(true));
    if (flipY_) set.add("FlipY", CPropertyDataBool::create(true));
    if (material_.additiveBlend) set.add("AdditiveBlending", CPropertyDataBool::create(true));
    if (atlas_) set.add("AtlasTexture", atlasValue(atlas_.get()));
    // One differing component is enough to save the pair. Exact comparison works because
    // setGridSize stores whole numbers.
    if (gridSize_.X != kDefaultGridSize || gridSize_.Y != kDefaultGridSize) {
        set.add("GridSize", CPropertyDataVector2d::create(gridSize_));
    }
    set.add("UpperLeftPoint", CPropertyDataVector2d::create(upperLeft_));
    set.add("UpperRightPoint", CPropertyDataVector2d::create(upperRight_));
    set.add("LowerLeftPoint", CPropertyDataVector2d::create(lowerLeft_));
    set.add("LowerRightPoint", CPropertyDataVector2d::create(lowerRight_));
    if (perspective_) set.add("Perspective", CPropertyDataBool::create(true));
    if (renderBackSide_) set.add("RenderBackSide", CPropertyDataBool::create(true));
}

// A name missing from the set leaves its field as it is. Values that writeProperties omitted
// therefore come back as defaults only on a node that still has its defaults.
void GDistortionSpriteNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    auto has = [&set](const c8* name) { return set.indexOf(name) >= 0; };
    auto boolOf = [&set](const c8* name) { return propertyToBool(set.get(name), kNodeClassName, name); };
    auto pointOf = [&set](const c8* name) { return propertyToVector2d(set.get(name), kNodeClassName, name); };
    if (has("FlipX")) flipX_ = boolOf("FlipX");
    if (has("FlipY")) flipY_ = boolOf("FlipY");
    if (has("AdditiveBlending")) material_.additiveBlend = boolOf("AdditiveBlending");
    if (has("AtlasTexture")) setAtlasTexture(atlasFromValue(set.get("AtlasTexture")));
    // Goes through the setter so that a stored size outside the allowed range is limited before
    // buildGrid uses it.
    if (has("GridSize")) setGridSize(pointOf("GridSize"));
    if (has("UpperLeftPoint")) upperLeft_ = pointOf("UpperLeftPoint");
    if (has("UpperRightPoint")) upperRight_ = pointOf("UpperRightPoint");
    if (has("LowerLeftPoint")) lowerLeft_ = pointOf("LowerLeftPoint");
    if (has("LowerRightPoint")) lowerRight_ = pointOf("LowerRightPoint");
    if (has("Perspective")) setPerspective(boolOf("Perspective"));
    if (has("RenderBackSide")) setRenderBackSide(boolOf("RenderBackSide"));
}

void GDistortionSpriteNode::copyOwnFields(const GDistortionSpriteNode& source) {
    setGridSize(source.gridSize_);
    perspective_ = source.perspective_;
    // The setter is needed here because the culling flag in the material has to follow.
    setRenderBackSide(source.renderBackSide_);
    showGrid_ = source.showGrid_;
    upperLeft_ = source.upperLeft_;
    upperRight_ = source.upperRight_;
    lowerLeft_ = source.lowerLeft_;
    lowerRight_ = source.lowerRight_;
    flipX_ = source.flipX_;
    flipY_ = source.flipY_;
    material_.additiveBlend = source.material_.additiveBlend;
    // The copy shares the source's atlas texture and takes its own reference to it.
    setAtlasTexture(source.atlas_.get());
    // A dirty grid makes updateGeometry redo the texture coordinates too, which covers the flips
    // assigned directly above.
    gridDirty_ = true;
    positionsDirty_ = true;
}

// ---- Setters ----

void GDistortionSpriteNode::setAtlasTexture(AtlasTexture* texture) {
    atlas_ = RefHandle<AtlasTexture>::share(texture);
    if (!texture) {
        // The layer holds no reference: it must not keep pointing at an
        // image texture nobody holds any more.
        material_.layers[0].texture = nullptr;
        return;
    }
    material_.layers[0].texture = texture->getImageTexture();
    // The frame and margins of the new image feed both passes. The vertex count does not depend on
    // the image, so the grid itself can stay.
    positionsDirty_ = true;
    texCoordsDirty_ = true;
}

// More cells follow a warp more closely: only the vertices obey the mapping, and the texture is
// interpolated linearly inside each triangle.
void GDistortionSpriteNode::setGridSize(const vector2d& size) {
    gridSize_ = vector2d(static_cast<f32>(gridComponent(size.X)), static_cast<f32>(gridComponent(size.Y)));
    gridDirty_ = true;
}

void GDistortionSpriteNode::setUpperLeftPoint(const vector2d& p) {
    upperLeft_ = p;
    positionsDirty_ = true;
}

void GDistortionSpriteNode::setUpperRightPoint(const vector2d& p) {
    upperRight_ = p;
    positionsDirty_ = true;
}

void GDistortionSpriteNode::setLowerLeftPoint(const vector2d& p) {
    lowerLeft_ = p;
    positionsDirty_ = true;
}

void GDistortionSpriteNode::setLowerRightPoint(const vector2d& p) {
    lowerRight_ = p;
    positionsDirty_ = true;
}

void GDistortionSpriteNode::setFlipX(bool flip) {
    flipX_ = flip;
    // A flip also moves the vertices, because the image's empty margins change sides. The corner
    // order stays, so a flipped sprite still faces the front and is not culled.
    positionsDirty_ = true;
    texCoordsDirty_ = true;
}

void GDistortionSpriteNode::setFlipY(bool flip) {
    flipY_ = flip;
    positionsDirty_ = true;
    texCoordsDirty_ = true;
}

void GDistortionSpriteNode::setPerspective(bool perspective) {
    perspective_ = perspective;
    // Texture coordinates are the same for both mappings, so only the positions become stale.
    positionsDirty_ = true;
}

void GDistortionSpriteNode::setRenderBackSide(bool renderBackSide) {
    renderBackSide_ = renderBackSide;
    material_.cullBack = !renderBackSide;
}

void GDistortionSpriteNode::setReset(bool reset) {
    if (reset) resetCorners();
}

void GDistortionSpriteNode::resetCorners() {
    // With a loaded image the bounds follow its size; otherwise they are left alone and the
    // corners return to the 100 by 100 square that a new node starts with.
    if (hasLoadedTexture()) {
        const vector2d size = atlas_->getSize();
        setBounds(vector3d(size.X, size.Y, 100.0f));
        upperLeft_ = vector2d(0.0f, 0.0f);
        upperRight_ = vector2d(size.X, 0.0f);
        lowerLeft_ = vector2d(0.0f, size.Y);
        lowerRight_ = vector2d(size.X, size.Y);
    } else {
        upperLeft_ = vector2d(0.0f, 0.0f);
        upperRight_ = vector2d(100.0f, 0.0f);
        lowerLeft_ = vector2d(0.0f, 100.0f);
        lowerRight_ = vector2d(100.0f, 100.0f);
    }
    positionsDirty_ = true;
}

// ---- Geometry ----

bool GDistortionSpriteNode::hasLoadedTexture() const { return isAtlasLoaded(atlas_.get()); }

// Lays the vertices out row by row, so that vertex (r, c) is at r * columns + c, an order the
// other passes rely on. The strip runs left to right on even rows and right to left on odd ones. A
// 3 by 3 grid gives 3 0 4 1 5 2, then the joining 5, then 8 5 7 4 6 3.
void GDistortionSpriteNode::buildGrid() {
    vertices_.clear();
    indices_.clear();
    // The new vertices all sit at the origin until computePositions succeeds, so they must not be
    // drawn yet.
    positionsValid_ = false;
    const s32 columns = static_cast<s32>(gridSize_.X);
    const s32 rows = static_cast<s32>(gridSize_.Y);
    if (columns < 2 || rows < 2) return;
    DriverVertex zero;
    zero.pos = vector3d(0.0f, 0.0f, 0.0f);
    // updateWorldColor only recolours vertices that exist, so new ones must start with the current
    // colour.
    zero.colour = worldColor_;
    zero.tcoords = vector2d(0.0f, 0.0f);
    for (s32 i = 0; i < rows * columns; ++i) vertices_.push_back(zero);
    const u32 C = static_cast<u32>(columns);
    for (u32 r = 0; r + 1 < static_cast<u32>(rows); ++r) {
        const bool even = r % 2 == 0;
        for (u32 c = 0; c < C; ++c) {
            const u32 column = even ? c : C - 1 - c;
            indices_.push_back(static_cast<u16>((r + 1) * C + column));
            indices_.push_back(static_cast<u16>(r * C + column));
        }
        // The repeated lower index joins the rows through triangles of no
        // area.
        if (r + 2 < static_cast<u32>(rows)) {
            // One extra index, not two: each row then starts at the opposite parity from the row
            // before. A strip reverses its winding at odd positions, which cancels the reversed
            // direction of the row, so all visible triangles face the same way under back-face
            // culling.
            indices_.push_back(static_cast<u16>(even ? (r + 1) * C + C - 1 : (r + 1) * C));
        }
    }
}

// The corners stand for the whole image including its trimmed margins, while the vertices cover
// only the frame that exists in the texture. With a 64 pixel frame, a 16 pixel margin before it
// and corners 80 units apart, the frame's left edge lands at 16.
void GDistortionSpriteNode::computePositions() {
    const u32 columns = static_cast<u32>(gridSize_.X > 0.0f ? gridSize_.X : 0.0f);
    const u32 rows = static_cast<u32>(gridSize_.Y > 0.0f ? gridSize_.Y : 0.0f);
    if (!hasLoadedTexture() || columns < 2 || rows < 2 || vertices_.size() != columns * rows) return;
    const rect& frame = atlas_->getTextureRectangle();
    const Dimension2D& size = atlas_->getImageTexture()->getDriverTexture()->getSize();
    const f32 W = static_cast<f32>(size.width), H = static_cast<f32>(size.height);
    // Dividing by the texture size brings the pixel margins into the same 0 to 1 units as the
    // frame.
    f32 left = atlas_->getMarginBefore().X / W, top = atlas_->getMarginBefore().Y / H;
    f32 right = atlas_->getMarginAfter().X / W, bottom = atlas_->getMarginAfter().Y / H;
    // In a mirrored image the margin after the frame lies on the left, so the margins trade
    // places. The frame itself is mirrored by computeTexCoords.
    if (flipX_) std::swap(left, right);
    if (flipY_) std::swap(top, bottom);
    const vector2d source[4] = {{frame.x1 - left, frame.y1 - top},
                                {frame.x2 + right, frame.y1 - top},
                                {frame.x2 + right, frame.y2 + bottom},
                                {frame.x1 - left, frame.y2 + bottom}};
    // Runs around the outline in step with source, so the lower right corner comes before the
    // lower left.
    const vector2d target[4] = {upperLeft_, upperRight_, lowerRight_, lowerLeft_};
    Mapping mapping;
    // A singular mapping (a frame of no width or height, corners no
    // projective map fits) keeps the vertices as they were.
    if (!solveMapping(source, target, perspective_, mapping)) return;
    // Results are gathered apart from the vertices so that one non-finite point drops the whole
    // update instead of leaving a grid half moved.
    array<vector2d> positions;
    for (u32 r = 0; r < rows; ++r) {
        // Dividing by one less than the count puts the last row exactly on the frame's edge: with
        // five rows, t runs 0, 0.25, 0.5, 0.75, 1.
        const f32 t = static_cast<f32>(r) / (gridSize_.Y - 1.0f);
        for (u32 c = 0; c < columns; ++c) {
            const f32 s = static_cast<f32>(c) / (gridSize_.X - 1.0f);
            const vector2d p = mapping.map(frame.x1 + s * (frame.x2 - frame.x1), frame.y1 + t * (frame.y2 - frame.y1));
            if (!isFinite(p)) return;
            positions.push_back(p);
        }
    }
    for (u32 i = 0; i < positions.size(); ++i) vertices_[i].pos = vector3d(positions[i].X, positions[i].Y, 0.0f);
    positionsValid_ = true;
}

void GDistortionSpriteNode::computeTexCoords() {
    const u32 columns = static_cast<u32>(gridSize_.X > 0.0f ? gridSize_.X : 0.0f);
    const u32 rows = static_cast<u32>(gridSize_.Y > 0.0f ? gridSize_.Y : 0.0f);
    if (!hasLoadedTexture() || columns < 2 || rows < 2 || vertices_.size() != columns * rows) return;
    const rect& frame = atlas_->getTextureRectangle();
    f32 ua = frame.x1, ub = frame.x2, va = frame.y1, vb = frame.y2;
    if (flipX_) std::swap(ua, ub);
    if (flipY_) std::swap(va, vb);
    for (u32 r = 0; r < rows; ++r) {
        const f32 t = static_cast<f32>(r) / (gridSize_.Y - 1.0f);
        for (u32 c = 0; c < columns; ++c) {
            const f32 s = static_cast<f32>(c) / (gridSize_.X - 1.0f);
            vertices_[r * columns + c].tcoords = vector2d(ua + s * (ub - ua), va + t * (vb - va));
        }
    }
}

void GDistortionSpriteNode::updateGeometry() {
    if (gridDirty_) {
        buildGrid();
        computePositions();
        computeTexCoords();
        // All three flags are cleared together, so the two checks below do not repeat the work
        // just done.
        gridDirty_ = positionsDirty_ = texCoordsDirty_ = false;
    }
    if (positionsDirty_) {
        computePositions();
        positionsDirty_ = false;
    }
    if (texCoordsDirty_) {
        computeTexCoords();
        texCoordsDirty_ = false;
    }
}

void GDistortionSpriteNode::updateWorldColor() {
    BaseNode::updateWorldColor();
    // The colour is stored in each vertex, so a change is written straight into them without
    // rebuilding any geometry.
    for (DriverVertex& v : vertices_) v.colour = worldColor_;
}

// ---- Drawing and hit testing ----

void GDistortionSpriteNode::collectRenderItems(array<RenderItem>& list) {
    // Hides the children as well, since they are collected only further down.
    if (!visible_) return;
    // Has to run before the world colour and depth are read for the render item.
    updateIfDirty();
    // Only this node's own item depends on the image and alpha; children are still collected below
    // when it is skipped.
    if (hasLoadedTexture() && worldColor_.getAlpha() > 0) list.push_back(RenderItem{this, 0, getWorldDepth()});
    for (const RefHandle<BaseNode>& child : snapshotChildren()) child->collectRenderItems(list);
}

void GDistortionSpriteNode::render(IGraphicsDriver* driver) {
    if (!driver) return;
    // Comes before the checks, because they look at the indices and validity that it may change.
    updateGeometry();
    if (indices_.size() < 3 || !hasLoadedTexture() || !positionsValid_) return;
    // Quads queued earlier are drawn first; otherwise they would come out after this sprite and
    // cover it.
    if (QuadBatch* batch = driver->getQuadBatch()) batch->flush();
    matrix4 world = worldMatrix_;
    // Drops the Z translation from the copy only. Depth has already been handed over in the render
    // item for ordering.
    world.M[14] = 0.0f;
    driver->setTransform(TransformState::World, world);
    driver->setMaterial(material_);
    driver->apply2DRenderStates();
    // A strip of n indices holds n - 2 triangles, so the 13 indices of a 3 by 3 grid make 11. The
    // size check above keeps this unsigned subtraction from wrapping.
    driver->drawPrimitives(vertices_.pointer(), vertices_.size(), indices_.pointer(), indices_.size() - 2,
                           VertexType::Standard, IndexType::Bits16, PrimitiveType::TriangleStrip);
    // Puts the world transform back so that this node's placement does not carry over to later
    // drawing.
    driver->setTransform(TransformState::World, identityMatrix());
}

// Brings the point into the node's own space and counts how many outline edges lie to its right;
// an odd count means inside. It uses the node's own tint alpha, not the inherited world colour,
// and does not need the geometry to be built.
bool GDistortionSpriteNode::hitSelf(const vector2d& point) const {
    if (!visible_ || !canBeHit_ || !atlas_ || tintColor_.getAlpha() < kMinHitAlpha) return false;
    matrix4 inverse;
    // A matrix without an inverse, such as one with zero scale, covers no area and so cannot be
    // hit.
    if (!worldMatrix_.getInverse2D(inverse)) return false;
    vector2d local = point;
    inverse.transformVect2D(local);
    const vector2d quad[4] = {upperLeft_, upperRight_, lowerRight_, lowerLeft_};
    bool inside = false;
    // j trails i by one and starts at the last corner, so the closing edge is tested too.
    for (u32 i = 0, j = 3; i < 4; j = i++) {
        const vector2d& a = quad[i];
        const vector2d& b = quad[j];
        // The first test is true only when the edge's ends lie on different sides of the point's
        // height, so a level edge never reaches the division. For the square from 0 to 100 and the
        // point (50,50), the left edge crosses at 0 and does not count, the right one crosses at
        // 100 and does, giving one crossing and a hit.
        if ((a.Y > local.Y) != (b.Y > local.Y) && local.X < (b.X - a.X) * (local.Y - a.Y) / (b.Y - a.Y) + a.X) {
            inside = !inside;
        }
    }
    return inside;
}

}  // namespace game
