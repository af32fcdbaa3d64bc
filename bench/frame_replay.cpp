// The level frame's draw list and its replay through SDL2's renderer.
#include "bench/frame_replay.h"

#include "engine/core/matrix4.h"
#include "engine/scene/image_texture.h"
#include "engine/video/driver_texture.h"
#include "engine/video/image/image.h"
#include "engine/video/material.h"
#include "tests/support/recording_driver.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kyr::bench {
namespace {

// Turns the log of a recording driver into a list of SDL triangles and plays that list through an
// SDL renderer. makeDrawList walks the logged calls in order, pairs each drawing call with its
// detailed record, and notes what it had to approximate or leave out. SdlReplay keeps a pointer to
// the list, which must outlive it, and its open must succeed before frames are drawn, timed or
// read back. comparePixels then measures how far a picture read back from the replay is from the
// engine's.
SDL_Color sdlColour(color c) {
    return SDL_Color{static_cast<Uint8>(c.getRed()), static_cast<Uint8>(c.getGreen()), static_cast<Uint8>(c.getBlue()),
                     static_cast<Uint8>(c.getAlpha())};
}

// Alpha leaves the switch and shares the final return with values outside the enumeration, so an
// unexpected blend is drawn as ordinary alpha blending.
SDL_BlendMode sdlBlend(ReplayBlend blend) {
    switch (blend) {
        case ReplayBlend::None: return SDL_BLENDMODE_NONE;
        case ReplayBlend::Add: return SDL_BLENDMODE_ADD;
        case ReplayBlend::Alpha: break;
    }
    return SDL_BLENDMODE_BLEND;
}

// Fills the texture table of the list it was given. The map from driver texture to index also
// remembers failures as -1, so a texture is locked at most once and an unreadable one is counted
// once, however many draws use it.
class ListBuilder {
public:
    ListBuilder(DrawList& list) : list_(list) {}

    // The list's index of the texture, its pixels read once; -1 when it
    // cannot be read.
    s32 textureIndex(IDriverTexture* texture) {
        // No texture is not a failure, so it is not counted as skipped.
        if (!texture) return -1;
        const auto found = indices_.find(texture);
        if (found != indices_.end()) return found->second;
        s32 index = -1;
        const Dimension2D size = texture->getSize();
        if (void* data = texture->lock(true)) {
            // The lock's rows are the texture's pitch apart, which may be
            // more than the image's own.
            const u32 rowBytes = size.width * getBitsPerPixelFromFormat(texture->getColorFormat()) / 8;
            // Holds the rows without padding. A 100 pixel wide 16-bit texture has 200 bytes a row
            // here, even if the lock's rows are 256 bytes apart.
            std::vector<u8> rows(static_cast<size_t>(rowBytes) * size.height);
            // A row longer than the pitch would run into the next one and past the end of the
            // lock, so nothing is copied in that case.
            for (u32 y = 0; y < size.height && rowBytes <= texture->getPitch(); ++y)
                std::memcpy(rows.data() + static_cast<size_t>(y) * rowBytes,
                            static_cast<const u8*>(data) + static_cast<size_t>(y) * texture->getPitch(), rowBytes);
            Image locked(ResourceKey(), texture->getColorFormat(), size, rows.data(), true, false);
            // Brings the source format to 32-bit ARGB, the one layout the replay uploads. If that
            // yields no data or another width, the index stays -1.
            Image converted(ResourceKey(), ColorFormat::A8R8G8B8, &locked);
            if (converted.getData() && converted.getWidth() == size.width) {
                ReplayTexture t;
                t.source = texture;
                t.width = static_cast<s32>(size.width);
                t.height = static_cast<s32>(size.height);
                t.argb.resize(static_cast<size_t>(size.width) * size.height);
                // Copied row by row because the converted image may pad its rows, while argb holds
                // exactly width x height pixels.
                for (u32 y = 0; y < size.height; ++y)
                    std::memcpy(t.argb.data() + static_cast<size_t>(y) * size.width,
                                converted.getData() + static_cast<size_t>(y) * converted.getPitch(),
                                static_cast<size_t>(size.width) * 4);
                // Taken before the push, so it is the position the new texture is about to get.
                index = static_cast<s32>(list_.textures.size());
                list_.textures.push_back(std::move(t));
            }
            texture->unlock();
        }
        if (index < 0) ++list_.skipped["textures that could not be read"];
        // Stored for failures too, which is what keeps a bad texture from being locked again.
        indices_[texture] = index;
        return index;
    }

private:
    DrawList& list_;
    std::map<const IDriverTexture*, s32> indices_;
};

// The blend the engine's material type gives its pixels, as SDL's renderer
// has it; false where SDL has no such blend and the nearest is taken.
bool blendOf(const Material& m, ReplayBlend& blend) {
    const s32 type = m.materialType;
    // The additive flag chooses between the two blends for this range, but only type 24 counts as
    // exact. Type 26 with the flag set is drawn with Add and reported as approximated.
    if (type >= 24 && type <= 28) {
        blend = m.additiveBlend ? ReplayBlend::Add : ReplayBlend::Alpha;
        // The two-layer sprites and the colour-add sprite combine colours
        // as SDL cannot.
        return type == 24;
    }
    if (type == 13 || type == 15) {
        blend = ReplayBlend::Alpha;
        return true;
    }
    if (type == 14) {
        // Alpha tested at one half: blended here.
        blend = ReplayBlend::Alpha;
        return false;
    }
    if (type == 0) {
        blend = ReplayBlend::None;
        return true;
    }
    // Material types not handled above are alpha blended and reported as approximated.
    blend = ReplayBlend::Alpha;
    return false;
}

// A draw without vertices is dropped and does not enter the totals. The counts are taken before
// the draw is moved into the list. A quad with 4 vertices and 6 indices adds 2 triangles; without
// indices the vertices themselves are counted in threes.
void addDraw(DrawList& list, ReplayDraw draw) {
    if (draw.vertices.empty()) return;
    list.triangles += (draw.indices.empty() ? draw.vertices.size() : draw.indices.size()) / 3;
    if (draw.clipped) ++list.clippedDraws;
    list.draws.push_back(std::move(draw));
}

// Triangle-list indices for the primitives, or false for a kind the replay
// does not draw.
bool triangleIndices(PrimitiveType type, const std::vector<u32>& given, u32 vertexCount, u32 primitives,
                     std::vector<int>& out) {
    // Looks a position up in the recorded indices, or uses the position itself when there are
    // none. There is no bounds check, so a record must hold as many indices as its primitive count
    // calls for.
    auto at = [&](u32 i) { return static_cast<int>(given.empty() ? i : given[i]); };
    switch (type) {
        case PrimitiveType::Triangles:
            for (u32 i = 0; i < primitives * 3; ++i) out.push_back(at(i));
            return true;
        case PrimitiveType::TriangleStrip:
            for (u32 i = 0; i < primitives; ++i) {
                // In a strip the winding flips with each triangle, so odd ones swap their first
                // two corners to keep facing the same way. The first triangle is 0, 1, 2 and the
                // second 2, 1, 3.
                const bool odd = (i & 1u) != 0;
                out.push_back(at(odd ? i + 1 : i));
                out.push_back(at(odd ? i : i + 1));
                out.push_back(at(i + 2));
            }
            return true;
        case PrimitiveType::TriangleFan:
            for (u32 i = 0; i < primitives; ++i) {
                // A fan shares its first vertex: the second triangle is 0, 2, 3.
                out.push_back(at(0));
                out.push_back(at(i + 1));
                out.push_back(at(i + 2));
            }
            return true;
        case PrimitiveType::Quads:
            for (u32 i = 0; i < primitives; ++i) {
                // Splits a quad along the diagonal from corner 0 to corner 2. The second quad
                // becomes 4, 5, 6 and 4, 6, 7.
                for (u32 corner : {0u, 1u, 2u, 0u, 2u, 3u}) out.push_back(at(i * 4 + corner));
            }
            return true;
        default: break;
    }
    (void)vertexCount;
    return false;
}

}  // namespace

// The log gives only the order of calls; the details sit in separate arrays for draws, images and
// rectangles. Reading both side by side restores the order across kinds, which blending depends
// on. Calls of a kind not handled here are passed over.
DrawList makeDrawList(const test::RecordingDriver& recorder, const Dimension2D& size, color clear) {
    DrawList list;
    list.size = size;
    list.clear = clear;
    ListBuilder builder(list);
    // A cursor must move on for each logged call of its kind, even one that is then skipped.
    // Otherwise later calls would be paired with the wrong record.
    size_t drawAt = 0, imageAt = 0, rectangleAt = 0;
    bool planes[test::RecordingDriver::kClipPlaneCount] = {false, false, false, false};
    const IntRect target{0, 0, static_cast<s32>(size.width), static_cast<s32>(size.height)};
    for (const std::string& call : recorder.calls()) {
        if (call.rfind("setClipPlane ", 0) == 0 || call.rfind("enableClipPlane ", 0) == 0) {
            const size_t space = call.find(' ');
            const u32 index = static_cast<u32>(std::atoi(call.c_str() + space + 1));
            // The plane number follows the first space, and the text " on" anywhere in the call
            // means enabled: "enableClipPlane 2 on" sets plane 2. A negative number becomes a huge
            // unsigned one and fails the range check.
            if (index < test::RecordingDriver::kClipPlaneCount) planes[index] = call.find(" on") != std::string::npos;
            continue;
        }
        const bool anyPlane = planes[0] || planes[1] || planes[2] || planes[3];
        if (call.rfind("drawPrimitives", 0) == 0) {
            // If the log names more draws than were recorded, the list ends here rather than
            // reading past the array.
            if (drawAt >= recorder.draws().size()) break;
            const test::RecordedDraw& d = recorder.draws()[drawAt++];
            ReplayDraw draw;
            const Material& m = d.material;
            // Counted before the checks below, so the kinds also include draws that end up
            // skipped.
            ++list.kinds["material " + std::to_string(m.materialType) + (m.additiveBlend ? " additive" : "")];
            if (!blendOf(m, draw.blend)) ++list.approximated["material " + std::to_string(m.materialType)];
            if (anyPlane) ++list.skipped["draws under a clip plane (drawn unclipped)"];
            // Only the first layer is replayed. A draw whose texture cannot be read keeps index -1
            // and is drawn with its vertex colours alone.
            ImageTexture* texture = m.getUsedLayerCount() > 0 ? m.layers[0].texture : nullptr;
            if (texture) {
                draw.texture = builder.textureIndex(texture->getDriverTexture());
                draw.linear = m.layers[0].bilinearFilter || m.layers[0].trilinearFilter;
            }
            draw.clipped = d.scissorEnabled;
            // Limited to the target even when clipping is off; the replay looks at it only when
            // clipped is set.
            draw.clip = intersect(d.scissor, target);
            auto vertex = [&](const vector3d& pos, color c, const vector2d& t) {
                vector3d p = pos;
                // Only the world transform is applied and depth is dropped, so the resulting x and
                // y are taken directly as window pixels.
                d.world.transformVect(p);
                draw.vertices.push_back(SDL_Vertex{SDL_FPoint{p.X, p.Y}, sdlColour(c), SDL_FPoint{t.X, t.Y}});
            };
            if (!d.vertices.empty()) {
                for (const DriverVertex& v : d.vertices) vertex(v.pos, v.colour, v.tcoords);
            } else if (!d.vertices2.empty()) {
                for (const DriverVertex2TCoords& v : d.vertices2) vertex(v.pos, v.colour, v.tcoords);
            } else {
                ++list.skipped["draws of another vertex type"];
                continue;
            }
            if (!triangleIndices(d.primitiveType, d.indices, d.vertexCount, d.primitiveCount, draw.indices)) {
                ++list.skipped["draws of points or lines"];
                continue;
            }
            addDraw(list, std::move(draw));
        } else if (call == "drawImage") {
            if (imageAt >= recorder.images().size()) break;
            const test::RecordedImage& image = recorder.images()[imageAt++];
            ++list.kinds["image"];
            ReplayDraw draw;
            draw.texture = builder.textureIndex(image.texture);
            // Unlike a draw with a material, an image without readable pixels is left out, because
            // its coordinates below need the texture's entry in the list.
            if (draw.texture < 0) continue;
            const Dimension2D original = image.texture->getOriginalSize();
            // The engine's images take their coordinates from the source
            // image's size; the replay's texture is the driver's.
            const ReplayTexture& t = list.textures[static_cast<size_t>(draw.texture)];
            // The entry's width came from the same getSize call, so the second factor is 1 and w
            // is the original width. With an original 200 wide, a source edge at 50 gives 0.25.
            // Zero sizes are replaced by 1 to keep the divisions defined.
            const f32 w = static_cast<f32>(original.width ? original.width : 1) *
                          (static_cast<f32>(t.width) / static_cast<f32>(std::max<u32>(1, image.texture->getSize().width)));
            const f32 h = static_cast<f32>(original.height ? original.height : 1) *
                          (static_cast<f32>(t.height) / static_cast<f32>(std::max<u32>(1, image.texture->getSize().height)));
            const f32 u0 = static_cast<f32>(image.source.x0) / w, v0 = static_cast<f32>(image.source.y0) / h;
            const f32 u1 = static_cast<f32>(image.source.x1) / w, v1 = static_cast<f32>(image.source.y1) / h;
            const f32 x0 = static_cast<f32>(image.destination.x0), y0 = static_cast<f32>(image.destination.y0);
            const f32 x1 = static_cast<f32>(image.destination.x1), y1 = static_cast<f32>(image.destination.y1);
            const SDL_Color c = sdlColour(image.colour);
            draw.vertices = {{{x0, y0}, c, {u0, v0}}, {{x1, y0}, c, {u1, v0}}, {{x1, y1}, c, {u1, v1}},
                             {{x0, y1}, c, {u0, v1}}};
            draw.indices = {0, 1, 2, 0, 2, 3};
            // A colour with alpha below 255 needs blending even when the image itself is drawn
            // without its alpha.
            draw.blend = image.useAlpha || image.colour.getAlpha() < 255 ? ReplayBlend::Alpha : ReplayBlend::None;
            draw.clipped = image.clipped;
            draw.clip = intersect(image.clip, target);
            addDraw(list, std::move(draw));
        } else if (call == "drawRectangle") {
            if (rectangleAt >= recorder.rectangles().size()) break;
            const test::RecordedRectangle& r = recorder.rectangles()[rectangleAt++];
            ++list.kinds["rectangle"];
            // The rectangle itself is cut to the target and the clip, so the draw needs no clip
            // rectangle. Its corner colours go to the corners of what remains.
            IntRect area = intersect(r.area, target);
            if (r.clipped) area = intersect(area, r.clip);
            if (area.isEmpty()) continue;
            ReplayDraw draw;
            const f32 x0 = static_cast<f32>(area.x0), y0 = static_cast<f32>(area.y0);
            const f32 x1 = static_cast<f32>(area.x1), y1 = static_cast<f32>(area.y1);
            // The vertices go round the rectangle while the recorded colours go row by row, so
            // colour 3 belongs to the bottom right and comes before colour 2.
            draw.vertices = {{{x0, y0}, sdlColour(r.colours[0]), {0, 0}},
                             {{x1, y0}, sdlColour(r.colours[1]), {0, 0}},
                             {{x1, y1}, sdlColour(r.colours[3]), {0, 0}},
                             {{x0, y1}, sdlColour(r.colours[2]), {0, 0}}};
            draw.indices = {0, 1, 2, 0, 2, 3};
            draw.blend = ReplayBlend::Alpha;
            addDraw(list, std::move(draw));
        } else if (call == "drawLine" || call == "drawPixel" || call == "drawCircle") {
            ++list.skipped[call];
        }
    }
    return list;
}

// Prints what the replay covers, so that its times can be judged. Approximated draws are still
// part of the replay, and so are draws listed under a clip plane.
void describeDrawList(const DrawList& list) {
    std::printf("  recorded draw list: %zu draw calls, %llu triangles, %zu textures, %u draws clipped to a rectangle\n",
                list.draws.size(), static_cast<unsigned long long>(list.triangles), list.textures.size(),
                list.clippedDraws);
    std::string kinds;
    for (const auto& [kind, count] : list.kinds) kinds += (kinds.empty() ? "" : ", ") + kind + " x" + std::to_string(count);
    std::printf("    the engine's calls: %s\n", kinds.c_str());
    for (const auto& [kind, count] : list.approximated)
        std::printf("    drawn with SDL's nearest blend: %s x%u\n", kind.c_str(), count);
    for (const auto& [kind, count] : list.skipped) std::printf("    not replayed: %s x%u\n", kind.c_str(), count);
}

// Also copes with an open that stopped halfway, since missing handles are passed over. Textures go
// first because destroying the renderer would free them too.
SdlReplay::~SdlReplay() {
    for (auto& pair : textures_)
        for (SDL_Texture* t : pair)
            if (t) SDL_DestroyTexture(t);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

// On failure it returns false and writes the reason to why, which must not be null; whatever was
// already created is left to the destructor.
bool SdlReplay::open(Kind kind, const DrawList& list, s32 x, s32 y, std::string* why) {
    kind_ = kind;
    list_ = &list;
    // SDL reads both hints while creating the renderer, so they are set beforehand.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, kind == Kind::OpenGL ? "opengl" : "software");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    // A tooltip window takes no focus when shown: the game's window would
    // take its loss as the player leaving and pause the level.
    const Uint32 flags = static_cast<Uint32>(SDL_WINDOW_BORDERLESS) | static_cast<Uint32>(SDL_WINDOW_HIDDEN) |
                         static_cast<Uint32>(SDL_WINDOW_TOOLTIP) |
                         (kind == Kind::OpenGL ? static_cast<Uint32>(SDL_WINDOW_OPENGL) : 0u);
    window_ = SDL_CreateWindow("replay", x, y, static_cast<int>(list.size.width), static_cast<int>(list.size.height),
                               flags);
    if (!window_) {
        *why = std::string("no window: ") + SDL_GetError();
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, kind == Kind::OpenGL ? SDL_RENDERER_ACCELERATED : SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        *why = std::string("no renderer: ") + SDL_GetError();
        return false;
    }
    // Two slots for a texture, nearest at 0 and linear at 1, filled only for the filters the draws
    // use.
    textures_.assign(list.textures.size(), {nullptr, nullptr});
    // Making the textures now keeps creation and upload out of the frame times. It also lets draw
    // take a slot without testing it for null.
    for (const ReplayDraw& draw : list.draws) {
        if (draw.texture >= 0 && !textureFor(draw.texture, draw.linear)) {
            *why = std::string("a texture could not be made: ") + SDL_GetError();
            return false;
        }
    }
    return true;
}

// Returns the copy of a texture for one filter, making it on the first request. The scale mode is
// a property of the SDL texture, so a picture drawn both ways gets two copies. A failed creation
// leaves the slot empty and returns null.
SDL_Texture* SdlReplay::textureFor(s32 index, bool linear) {
    SDL_Texture*& slot = textures_[static_cast<size_t>(index)][linear ? 1 : 0];
    if (slot) return slot;
    const ReplayTexture& t = list_->textures[static_cast<size_t>(index)];
    slot = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, t.width, t.height);
    if (!slot) return nullptr;
    (void)SDL_UpdateTexture(slot, nullptr, t.argb.data(), t.width * 4);
    (void)SDL_SetTextureScaleMode(slot, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    return slot;
}

// Queues one whole frame without presenting it, so frame and readPixels can each do their own work
// before the present.
void SdlReplay::draw() {
    const color c = list_->clear;
    (void)SDL_RenderSetClipRect(renderer_, nullptr);
    (void)SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(c.getRed()), static_cast<Uint8>(c.getGreen()),
                                 static_cast<Uint8>(c.getBlue()), 255);
    (void)SDL_RenderClear(renderer_);
    // Matches the clip just removed above. Without that reset, the last clip of the previous frame
    // would still cut the first unclipped draws of this one.
    bool clipped = false;
    IntRect clip;
    for (const ReplayDraw& draw : list_->draws) {
        // The clip is sent only when it changes. Two unclipped draws count as equal whatever
        // rectangles they carry.
        if (draw.clipped != clipped || (draw.clipped && !(draw.clip == clip))) {
            clipped = draw.clipped;
            clip = draw.clip;
            // A clip that lies outside the target can come out with a negative extent, so both
            // sides are held at zero or more.
            const SDL_Rect rect{clip.x0, clip.y0, std::max(0, clip.width()), std::max(0, clip.height())};
            (void)SDL_RenderSetClipRect(renderer_, clipped ? &rect : nullptr);
        }
        SDL_Texture* texture = nullptr;
        // SDL takes the blend from the texture when there is one and from the renderer otherwise.
        // It is set for each draw because draws sharing a texture may blend differently.
        if (draw.texture >= 0) {
            texture = textures_[static_cast<size_t>(draw.texture)][draw.linear ? 1 : 0];
            (void)SDL_SetTextureBlendMode(texture, sdlBlend(draw.blend));
        } else {
            (void)SDL_SetRenderDrawBlendMode(renderer_, sdlBlend(draw.blend));
        }
        (void)SDL_RenderGeometry(renderer_, texture, draw.vertices.data(), static_cast<int>(draw.vertices.size()),
                                 draw.indices.empty() ? nullptr : draw.indices.data(),
                                 static_cast<int>(draw.indices.size()));
    }
}

// Returns the milliseconds for drawing and presenting one frame, by a clock that does not jump
// when the system time is changed.
double SdlReplay::frame() {
    const auto start = std::chrono::steady_clock::now();
    draw();
    // SDL batches its commands, so they are flushed to OpenGL first; glFinish then waits until
    // they are done. Without both, the time could miss drawing that is still pending.
    if (kind_ == Kind::OpenGL) {
        (void)SDL_RenderFlush(renderer_);
        glFinish();
    }
    SDL_RenderPresent(renderer_);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Draws the frame anew, because SDL does not keep the back buffer after a present, and reads it
// before presenting. On failure it returns false, and argb still has the full size.
bool SdlReplay::readPixels(std::vector<u32>& argb) {
    draw();
    argb.assign(static_cast<size_t>(list_->size.width) * list_->size.height, 0);
    const bool read = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, argb.data(),
                                           static_cast<int>(list_->size.width) * 4) == 0;
    SDL_RenderPresent(renderer_);
    return read;
}

void SdlReplay::show(bool shown) {
    if (shown) {
        SDL_ShowWindow(window_);
    } else {
        SDL_HideWindow(window_);
    }
}

std::string SdlReplay::rendererName() const {
    SDL_RendererInfo info{};
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return "?";
    return info.name;
}

// Compares the area both pictures share, from the top left. theirs must hold size.width x
// size.height pixels. With ours 1024 x 768 and a size of 1024 x 740, 740 rows are compared.
PixelDifference comparePixels(const Image& ours, const std::vector<u32>& theirs, const Dimension2D& size) {
    PixelDifference d;
    const u32 width = std::min(ours.getWidth(), size.width);
    const u32 height = std::min(ours.getHeight(), size.height);
    d.rowsCompared = height;
    f64 sum = 0;
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const u32 a = ours.getPixel(x, y).value;
            // Rows in theirs are size.width apart even when a narrower width is compared.
            const u32 b = theirs[static_cast<size_t>(y) * size.width + x];
            s32 largest = 0;
            // Takes the largest difference among blue, green and red; alpha is ignored.
            for (u32 shift = 0; shift < 24; shift += 8)
                largest = std::max(largest, std::abs(static_cast<s32>((a >> shift) & 0xFFu) -
                                                     static_cast<s32>((b >> shift) & 0xFFu)));
            ++d.pixels;
            sum += largest;
            d.largest = std::max(d.largest, largest);
            // The thresholds overlap: a difference of 40 is counted in all three, one of 5 only in
            // the first.
            if (largest > 2) ++d.over2;
            if (largest > 8) ++d.over8;
            if (largest > 32) ++d.over32;
        }
    }
    // With no shared area the mean is 0 instead of a division by zero.
    d.meanLargest = d.pixels ? sum / static_cast<f64>(d.pixels) : 0;
    return d;
}

}  // namespace kyr::bench
