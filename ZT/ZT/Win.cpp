/*
 * Keeps widgets registered in a grid of cells, paints them cell by cell through one shared tile,
 * and turns pointer events into hover, press, drag and release. Attaching stores a widget in the
 * cell lists; painting walks those lists forwards and hit testing walks them backwards, so the
 * widget drawn last is found first. Hovered and disabled widgets take a detour through the
 * overlay. The mouse operations call redraw without holding the paint lock, which a redraw that
 * paints at once must take itself.
 */
#include "Win.h"

#include "Wid.h"

#include <new>

namespace {

// The looks of a widget drawn through the overlay, as integer factors: hover × 3/2,
// disabled × 2/5. With a = alpha × f: above 255 the alpha stays and each colour channel
// becomes min(255, channel × f), truncated; otherwise the alpha becomes a, truncated, and
// the colour stays. Both are tables indexed by alpha, so the pixel loop has no decisions.
struct Look {
    std::uint8_t alpha[256];
    const std::uint8_t* colour[256]; // per alpha: the channel map to apply
    std::uint8_t same[256], scaled[256];

    // With 3/2, alpha 170 gives 255 and keeps its colours, while alpha 171 gives 256, so it stays
    // 171 and a channel of 200 becomes 255. With 2/5 no alpha passes 255: 255 becomes 102 and the
    // colours never change.
    Look(int num, int den) {
        for (int v = 0; v < 256; ++v) {
            same[v] = std::uint8_t(v);
            scaled[v] = std::uint8_t(v * num / den > 255 ? 255 : v * num / den);
        }
        for (int a = 0; a < 256; ++a) {
            const bool over = a * num / den > 255;
            alpha[a] = std::uint8_t(over ? a : a * num / den);
            colour[a] = over ? scaled : same;
        }
    }

    void apply(ZT_Pic_A32& pic, const ZT_Rect& r) const {
        for (std::int32_t y = r.top; y < r.bottom; ++y) {
            ZT_Pix_A32* p = pic.row(y);
            for (std::int32_t x = r.left; x < r.right; ++x) {
                // The map is chosen by the alpha from before the change, so it must be fetched
                // before the pixel is overwritten.
                const std::uint8_t* map = colour[p[x].a];
                p[x] = {map[p[x].b], map[p[x].g], map[p[x].r], alpha[p[x].a]};
            }
        }
    }
};

const Look hover_look(3, 2);
const Look disabled_look(2, 5);

void clear(ZT_Pic_A32& pic, const ZT_Rect& r) {
    for (std::int32_t y = r.top; y < r.bottom; ++y)
        for (std::int32_t x = r.left; x < r.right; ++x)
            pic.row(y)[x] = {0, 0, 0, 0};
}

std::int32_t limit(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

// The grid size is rounded up: a width of 64 gives one column, 65 gives two, and 0 gives none. The
// initialisers of cols and rows read width and height, which therefore have to be declared before
// them.
ZT_Win::ZT_Win(std::int32_t w, std::int32_t h)
    : width(w > 0 ? w : 0), height(h > 0 ? h : 0), cols(width ? (width - 1) / cellSize + 1 : 0),
      rows(height ? (height - 1) / cellSize + 1 : 0) {
    cells = new (std::nothrow) ZT_Chain[std::size_t(cols) * std::size_t(rows)];
    // Without a grid, paint returns at once and insert registers no cells.
    if (!cells) cols = rows = 0;
    // Transparent black at first, as a new DIB section is: the tile keeps whatever no widget
    // covers, so a window without a background shows the same on every platform.
    const ZT_Rect all{0, 0, cellSize, cellSize};
    tile.resize(cellSize, cellSize);
    overlay.resize(cellSize, cellSize);
    if (tile.pixels) clear(tile, all);
    if (overlay.pixels) clear(overlay, all);
}

ZT_Win::~ZT_Win() {
    // No paint runs on a window going away, and the platform's lock is gone already.
    while (widgets.count > 0)
        remove(static_cast<ZT_Wid*>(widgets.first()->data));
    delete[] cells;
}

// The first hold ends with its block before the second begins. Attaching a widget again to its own
// window would otherwise request the same non-recursive lock twice. Such a call moves the widget
// to the end of the list, and so on top.
void ZT_Win::attach(ZT_Win* win, ZT_Wid* wid) {
    if (ZT_Win* old = wid->window) {
        Paint_Hold hold(*old);
        old->remove(wid);
    }
    if (!win) return;
    Paint_Hold hold(*win);
    win->insert(wid);
}

void ZT_Win::remove(ZT_Wid* wid) {
    wid->window = nullptr;
    widgets.remove(&wid->link);
    if (captured == wid) captured = nullptr;
    if (hover == wid) hover = nullptr;
    // The list items live inside the widget's own array, so each must leave its cell before the
    // array is deleted.
    for (std::int32_t k = 0; k < wid->cellCount; ++k)
        wid->cells[k].cell->remove(&wid->cells[k].item);
    delete[] wid->cells;
    wid->cells = nullptr;
    wid->cellCount = 0;
}

void ZT_Win::insert(ZT_Wid* wid) {
    widgets.insert(&wid->link);
    // The cells the rectangle overlaps, limited to the grid; none for an empty rectangle.
    const std::int64_t l = wid->left, t = wid->top;
    const std::int64_t c0 = l < 0 ? 0 : l / cellSize, r0 = t < 0 ? 0 : t / cellSize;
    std::int64_t c1 = (l + wid->width - 1) / cellSize, r1 = (t + wid->height - 1) / cellSize;
    if (c1 > cols - 1) c1 = cols - 1;
    if (r1 > rows - 1) r1 = rows - 1;
    // The tests on the far edges are needed because division truncates toward zero: left -10 with
    // width 5 ends at -6, and -6 / 64 is 0, which would register an unseen widget in column 0.
    const bool empty = wid->width <= 0 || wid->height <= 0 || l + wid->width <= 0 ||
                       t + wid->height <= 0 || c1 < c0 || r1 < r0;
    const std::int64_t n = empty ? 0 : (c1 - c0 + 1) * (r1 - r0 + 1);
    wid->cells = n ? new (std::nothrow) ZT_Wid_Cell[std::size_t(n)] : nullptr;
    if (wid->cells) {
        ZT_Wid_Cell* e = wid->cells;
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c, ++e) {
                e->item.data = wid;
                e->cell = &cells[r * cols + c];
                e->cell->insert(&e->item);
            }
        wid->cellCount = std::int32_t(n);
    }
    wid->window = this;
}

ZT_Wid* ZT_Win::hitTest(std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    ZT_Chain& cell = cells[(y / cellSize) * cols + x / cellSize];
    // Runs from the last attached widget to the first, the reverse of the drawing order. A widget
    // whose hit refuses the point lets the search go on below it.
    for (ZT_Chain_Item* i = cell.tail.prev; i != &cell.head; i = i->prev) {
        ZT_Wid* w = static_cast<ZT_Wid*>(i->data);
        if (x >= w->left && x - w->left < w->width && y >= w->top && y - w->top < w->height &&
            w->hit(x - w->left, y - w->top))
            return w;
    }
    return nullptr;
}

void (*ZT_Win::onPaintLock)() = nullptr;

bool ZT_Win::takePaintLock() {
    // Called before the wait, so a request that times out is reported too.
    if (onPaintLock) onPaintLock();
    return lockPaint();
}

void ZT_Win::paint(void* target, const ZT_Rect& r) {
    // The grid must be known to have cells before the limits below, whose upper bound would
    // otherwise be -1.
    if (!cols || !rows || r.empty() || !takePaintLock()) return;
    const std::int32_t r0 = limit(r.top / cellSize, 0, rows - 1);
    // The bottom edge is exclusive: a rectangle ending at 64 stays in row 0, one ending at 65
    // reaches row 1.
    const std::int32_t r1 = limit((r.bottom - 1) / cellSize, 0, rows - 1);
    const std::int32_t c0 = limit(r.left / cellSize, 0, cols - 1);
    const std::int32_t c1 = limit((r.right - 1) / cellSize, 0, cols - 1);
    for (std::int32_t row = r1; row >= r0; --row)
        for (std::int32_t col = c0; col <= c1; ++col) {
            const ZT_Rect cell{col * cellSize, row * cellSize, col * cellSize + cellSize,
                               row * cellSize + cellSize};
            const ZT_Rect clip = ZT_intersect(cell, r);
            if (clip.empty()) continue;
            // Every cell uses the same tile, so it has to be copied out before the next cell is
            // composed.
            composeCell(col, row, clip);
            copyCell(target, clip, clip.left - cell.left, clip.top - cell.top);
        }
    unlockPaint();
}

// Draws straight over the tile without clearing it. The clip is in client coordinates; each widget
// gets a position within the tile and a source rectangle relative to its own corner. In column 1,
// a widget at left 70 starts at tile x 6.
void ZT_Win::composeCell(std::int32_t c, std::int32_t r, const ZT_Rect& clip) {
    ZT_Chain& list = cells[r * cols + c];
    for (ZT_Chain_Item* i = list.first(); i != list.end(); i = i->next) {
        ZT_Wid* w = static_cast<ZT_Wid*>(i->data);
        const ZT_Rect isect = ZT_intersect(w->rect(), clip);
        if (isect.empty()) continue;
        const std::int32_t tx = isect.left - c * cellSize, ty = isect.top - r * cellSize;
        if (w != hover && w->enabled) {
            if (w->visible)
                w->draw(tile, tx, ty,
                        {isect.left - w->left, isect.top - w->top, isect.right - w->left,
                         isect.bottom - w->top});
        } else {
            drawFaded(w, isect, tx, ty);
        }
    }
}

void ZT_Win::drawFaded(ZT_Wid* w, const ZT_Rect& isect, std::int32_t tx, std::int32_t ty) {
    const ZT_Rect region{tx, ty, tx + isect.right - isect.left, ty + isect.bottom - isect.top};
    // Removes what an earlier widget left here, which would otherwise be blended into the tile
    // again with this one.
    clear(overlay, region);
    if (w->visible)
        w->draw(overlay, tx, ty,
                {isect.left - w->left, isect.top - w->top, isect.right - w->left,
                 isect.bottom - w->top});
    (w->enabled ? hover_look : disabled_look).apply(overlay, region);
    blend(overlay, tile, tx, ty, &region);
}

void ZT_Win::mouseMove(std::int32_t x, std::int32_t y) {
    // During a drag the widget receives every move, also outside its rectangle, and the hover
    // stays unchanged.
    if (captured) {
        captured->drag(x - captured->left, y - captured->top);
        return;
    }
    // A point outside the client area counts as the nearest edge pixel. For an empty window the
    // limited point still lies outside, and hitTest answers null.
    ZT_Wid* w = hitTest(limit(x, 0, width - 1), limit(y, 0, height - 1));
    if (w && !w->hoverable()) w = nullptr;
    if (w == hover) return;
    if (hover) {
        const ZT_Rect old = hover->rect();
        // Changed before the redraw, because composeCell reads hover to choose the look; otherwise
        // the old widget would be painted highlighted again.
        hover = w;
        redraw(old);
    }
    hover = w;
    if (w) redraw(w->rect());
}

void ZT_Win::mousePress(std::int32_t x, std::int32_t y) {
    // The press goes to the widget found by the last mouseMove; the coordinates given here only
    // place the press within it.
    if (hover && hover->enabled) {
        captured = hover;
        if (client) client->took(hover);
        hover->press(x - hover->left, y - hover->top);
    }
}

void ZT_Win::mouseRelease() {
    ZT_Wid* w = captured;
    // Cleared before the callbacks, so a second release, such as leaving the window after the
    // button went up, finds nothing to end.
    captured = nullptr;
    if (!w) return;
    w->release();
    if (client) client->gaveBack(w);
}
