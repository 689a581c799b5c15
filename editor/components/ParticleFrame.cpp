/*
 * Renders particles at half resolution and presents them at twice that size. compose zeroes the
 * tiles that held the last frame's pixels, blends each placement's padded sprite into the half
 * frame, and records which tiles were touched and which are live. draw then upsamples the live
 * tiles by two, either blending each finished row pair straight into a direct target or keeping
 * the result in fullFrame, whose drawn runs are then blitted. The touched, live and upsampled tile
 * flags keep clearing, upsampling and blitting out of empty regions, so setSize has to run before
 * compose, and compose before draw.
 */
#include "editor/components/ParticleFrame.h"

#include "editor/components/FrameUpsampling.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
using FrameUpsampling::bytesPerPixel;

// The full frame is drawn through the blocks of pixels that hold anything; blocks this close
// together are drawn as one run. Full-frame pixels.
constexpr int drawnBlockPixels = FrameUpsampling::nonZeroBlockPixels;
// Nonzero stretches of a row at most 8 full-frame pixels apart become one rectangle, trading a few
// transparent pixels for fewer rectangles.
constexpr int runJoinGap = 8;
} // namespace

juce::Point<int> ParticleFrame::halfSizeFor (int componentWidth, int componentHeight) noexcept
{
    // Rounds up and never returns zero: 301 x 200 gives 151 x 100, and 0 x 0 gives 1 x 1.
    return { std::max ((componentWidth + 1) / 2, 1), std::max ((componentHeight + 1) / 2, 1) };
}

bool ParticleFrame::setSize (int componentWidth, int componentHeight)
{
    const auto size = halfSizeFor (componentWidth, componentHeight);

    // A resize that rounds to the same half size keeps the frame and its tile state and returns
    // false.
    if (halfFrame.getWidth() == size.x && halfFrame.getHeight() == size.y)
        return false;

    // A new cleared frame invalidates every tile flag, so they are rebuilt and the full frame is
    // marked stale.
    halfFrame = FrameUpsampling::makeClearedFrame (size.x, size.y);
    resetTiles();
    fullFrameCurrent = frameDrawn = false;
    return true;
}

void ParticleFrame::compose (const ParticleSimulation::Placements& placements, int count, const ParticleSprites& sprites)
{
    // This has to run before markTouchedTiles, because it uses the touched flags of the previous
    // compose to zero only the pixels written then.
    clearTouchedTiles();

    {
        const juce::Image::BitmapData frame (halfFrame, juce::Image::BitmapData::readWrite);
        // Placement coordinates times these factors give half-frame pixels.
        const auto sx = (float) halfFrame.getWidth() * ParticleSimulation::designScaleX;
        const auto sy = (float) halfFrame.getHeight() * ParticleSimulation::designScaleY;
        writtenAreas.clear();

        for (int i = 0; i < count; ++i)
        {
            const auto& placement = placements[(size_t) i];
            const auto& image = sprites.getImage (placement.colour, placement.sizeIndex);

            if (! image.isValid())
                continue;

            // The opacity byte that Graphics::setOpacity would give.
            const auto alphaByte = juce::Colours::black.withAlpha (placement.alpha).getAlpha();
            const auto& sprite = sprites.getPadded (placement.colour, placement.sizeIndex);

            if (alphaByte == 0 || sprite.size == 0)
                continue;

            // The sprite is centred on the placement point using the unpadded image's size.
            const auto left = placement.x * sx - (float) image.getWidth() * 0.5f;
            const auto top = placement.y * sy - (float) image.getHeight() * 0.5f;
            // Only non-empty written areas are kept; they alone decide which tiles
            // markTouchedTiles flags.
            const auto written = ParticleSprites::blend (frame, sprite, left, top, alphaByte);

            if (! written.isEmpty())
                writtenAreas.push_back (written);
        }
    }

    markTouchedTiles();
    findLiveTiles();
    // The half frame changed, so the next draw has to upsample again.
    fullFrameCurrent = frameDrawn = false;
}

void ParticleFrame::addDrawnRuns (int y, int first, int end)
{
    // Half-frame columns first..end map to full-frame x from 2 * first to 2 * end, and half-frame
    // row y maps to full-frame rows 2 * y and 2 * y + 1.
    const auto stop = 2 * end;
    int runStart = -1, runEnd = -1;

    const auto addRun = [this, y, &runStart, &runEnd]
    {
        if (runStart >= 0)
            drawnArea.addWithoutMerging ({ runStart, 2 * y, runEnd - runStart, 2 });
    };

    // Block flags count from the start of this run, matching how upsample fills nonZeroBlocks for
    // each run.
    for (int x = 2 * first, block = 0; x < stop; x += drawnBlockPixels, ++block)
    {
        if (nonZeroBlocks[(size_t) block] == 0)
            continue;

        // A run ending at x = 40 absorbs a block starting at 48 (a gap of 8), but a block starting
        // at 49 opens a new run.
        if (runStart < 0 || x - runEnd > runJoinGap)
        {
            addRun();
            runStart = x;
        }

        // Clipped to the run's end, because the last block can be partial.
        runEnd = std::min (x + drawnBlockPixels, stop);
    }

    addRun();
}

void ParticleFrame::draw (juce::Graphics& g)
{
    // There is nothing to show before setSize has made a frame, or when the clip is empty.
    if (! halfFrame.isValid() || g.isClipEmpty())
        return;

    const auto target = SoftwareBlit::DirectTarget::find (g);

    if (! fullFrameCurrent)
    {
        // A frame's first paint is nearly always its only one: straight into a target, its rows
        // are blended as they are made and not kept. A second paint keeps them.
        const auto keep = target == nullptr || frameDrawn;
        upsample (target.get(), keep);
        // After a direct-only pass, fullFrame does not hold this frame, so a second paint
        // upsamples again and keeps the result.
        fullFrameCurrent = keep;
        frameDrawn = true;

        // With a direct target, the rows were already blended during upsample, so nothing is left
        // to blit.
        if (target != nullptr)
            return;
    }

    // Everything else is transparent and would blend to nothing.
    SoftwareBlit::drawImageAt (g, fullFrame, drawnArea);
}

void ParticleFrame::resetTiles()
{
    // Ceiling division: a width one pixel past a multiple of tileSize gets an extra, partial
    // column.
    tileColumns = (halfFrame.getWidth() + tileSize - 1) / tileSize;
    tileRows = (halfFrame.getHeight() + tileSize - 1) / tileSize;
    const auto numTiles = (size_t) (tileColumns * tileRows);
    // All three flag arrays use one row-major layout, with tile index row * tileColumns + column.
    touchedTiles.assign (numTiles, 0);
    liveTiles.assign (numTiles, 0);
    upsampledTiles.assign (numTiles, 0);
    drawnArea.clear();
}

template <typename IsMarked, typename UseRun>
void ParticleFrame::forEachRunInRow (IsMarked&& isMarked, UseRun&& useRun) const
{
    const auto width = halfFrame.getWidth();

    // Calls useRun once for each maximal stretch of marked columns, in half-frame pixels, with the
    // last tile clipped to the frame width.
    for (int column = 0; column < tileColumns;)
    {
        if (! isMarked (column))
        {
            ++column;
            continue;
        }

        const auto first = column;

        while (column < tileColumns && isMarked (column))
            ++column;

        useRun (first * tileSize, std::min (column * tileSize, width));
    }
}

template <typename IsMarked, typename UseRun>
void ParticleFrame::forEachTileRun (IsMarked&& isMarked, UseRun&& useRun) const
{
    const auto height = halfFrame.getHeight();

    for (int row = 0; row < tileRows; ++row)
    {
        const auto top = row * tileSize;
        const auto bottom = std::min (top + tileSize, height);

        // Each rectangle is one tile row high and clipped at the frame's bottom.
        forEachRunInRow ([&] (int column) { return isMarked ((size_t) (row * tileColumns + column)); },
                         [&] (int first, int end) { useRun (juce::Rectangle<int>::leftTopRightBottom (first, top, end, bottom)); });
    }
}

void ParticleFrame::clearTouchedTiles()
{
    const juce::Image::BitmapData frame (halfFrame, juce::Image::BitmapData::readWrite);

    // Only the last compose wrote pixels, and only inside its touched tiles, so zeroing those
    // tiles leaves the whole frame transparent.
    forEachTileRun ([this] (size_t tile) { return touchedTiles[tile] != 0; }, [&frame] (juce::Rectangle<int> run)
    {
        for (int y = run.getY(); y < run.getBottom(); ++y)
            std::memset (frame.getPixelPointer (run.getX(), y), 0, (size_t) (run.getWidth() * bytesPerPixel));
    });
}

void ParticleFrame::markTouchedTiles()
{
    std::fill (touchedTiles.begin(), touchedTiles.end(), (juce::uint8) 0);

    for (const auto& area : writtenAreas)
    {
        // Clipping first keeps the tile indices in range when a sprite lies partly off the frame.
        const auto clipped = area.getIntersection (halfFrame.getBounds());

        if (clipped.isEmpty())
            continue;

        // The last tile comes from the last covered pixel (getBottom() - 1), so an area that ends
        // exactly on a tile edge does not mark the next tile.
        for (int row = clipped.getY() / tileSize; row <= (clipped.getBottom() - 1) / tileSize; ++row)
            for (int column = clipped.getX() / tileSize; column <= (clipped.getRight() - 1) / tileSize; ++column)
                touchedTiles[(size_t) (row * tileColumns + column)] = 1;
    }
}

void ParticleFrame::findLiveTiles()
{
    std::fill (liveTiles.begin(), liveTiles.end(), (juce::uint8) 0);
    rowLiveTiles.assign ((size_t) tileColumns, 0);

    const juce::Image::BitmapData frame (halfFrame, juce::Image::BitmapData::readOnly);
    const auto width = halfFrame.getWidth();
    const auto height = halfFrame.getHeight();

    // Only touched tiles hold pixels. A pixel row makes live the tiles whose pixels or whose
    // ring of neighbouring pixels it shows anything in.
    for (int y = 0; y < height; ++y)
    {
        const auto tileRow = y / tileSize;
        const auto* touched = &touchedTiles[(size_t) (tileRow * tileColumns)];
        const auto* pixels = reinterpret_cast<const juce::uint32*> (frame.getLinePointer (y));
        bool anyInRow = false;

        for (int column = 0; column < tileColumns; ++column)
        {
            if (touched[column] == 0)
                continue;

            const auto first = column * tileSize;
            const auto end = std::min (first + tileSize, width);
            // Any set bit, in alpha or colour, makes the tile show something in this row.
            juce::uint32 seen = 0;

            for (int x = first; x < end; ++x)
                seen |= pixels[x];

            if (seen == 0)
                continue;

            anyInRow = true;
            rowLiveTiles[(size_t) column] = 1;

            // Only a nonzero pixel on the tile's left or right edge falls in a neighbour's ring,
            // so only edge pixels mark that neighbour.
            if (column > 0 && pixels[first] != 0)
                rowLiveTiles[(size_t) column - 1] = 1;

            if (column + 1 < tileColumns && pixels[end - 1] != 0)
                rowLiveTiles[(size_t) column + 1] = 1;
        }

        if (! anyInRow)
            continue;

        const auto markRow = [this] (int row)
        {
            auto* live = &liveTiles[(size_t) (row * tileColumns)];

            for (int column = 0; column < tileColumns; ++column)
                live[column] |= rowLiveTiles[(size_t) column];
        };

        markRow (tileRow);

        // On a tile's first or last pixel row, the marks also go to the tile row above or below,
        // which also covers diagonal neighbours.
        if (y % tileSize == 0 && tileRow > 0)
            markRow (tileRow - 1);

        if ((y + 1) % tileSize == 0 && tileRow + 1 < tileRows)
            markRow (tileRow + 1);

        // rowLiveTiles is scratch for one pixel row; a row with nothing in it has left it all zero
        // already.
        std::fill (rowLiveTiles.begin(), rowLiveTiles.end(), (juce::uint8) 0);
    }
}

void ParticleFrame::upsample (const SoftwareBlit::DirectTarget* blendTarget, bool keepFullFrame)
{
    const auto w = halfFrame.getWidth();
    const auto h = halfFrame.getHeight();

    // A new size recreates the full frame cleared, so no tile counts as upsampled in it. The
    // scratch ring gets numScratchRows rows of doubled width, and rowPair gets two output rows.
    if (fullFrame.getWidth() != 2 * w || fullFrame.getHeight() != 2 * h)
    {
        fullFrame = FrameUpsampling::makeClearedFrame (2 * w, 2 * h);
        std::fill (upsampledTiles.begin(), upsampledTiles.end(), (juce::uint8) 0);
        scratchRows.assign ((size_t) (numScratchRows * 2 * w * bytesPerPixel), 0);
        rowPair.assign ((size_t) (2 * 2 * w * bytesPerPixel), 0);
        nonZeroBlocks.assign ((size_t) ((2 * w + drawnBlockPixels - 1) / drawnBlockPixels), 0);
    }

    const juce::Image::BitmapData source (halfFrame, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData full (fullFrame, juce::Image::BitmapData::readWrite);
    drawnArea.clear();

    // The horizontal pass of a row is needed only until the vertical pass of the row below it,
    // so a few rows of scratch, which stay in the cache, hold it.
    const auto rowBytes = (size_t) (2 * w * bytesPerPixel);
    const auto scratchRow = [this, h, rowBytes] (int y)
    {
        // Clamping repeats the edge rows for y = -1 and y = h, and the modulo cycles through the
        // ring.
        return scratchRows.data() + (size_t) (std::clamp (y, 0, h - 1) % numScratchRows) * rowBytes;
    };

    // Where the two full-frame rows of half-frame row y go.
    const auto outputRows = [&, rowBytes] (int y) -> std::array<juce::uint8*, 2>
    {
        if (keepFullFrame)
            return { full.getLinePointer (2 * y), full.getLinePointer (2 * y + 1) };

        // Without keeping, every row pair lands in rowPair and the next row overwrites it, so it
        // has to be blended before that.
        return { rowPair.data(), rowPair.data() + rowBytes };
    };

    // Row by row, so that the horizontal pass runs once per row over every column that the
    // live tiles of this row and of the rows next to it need; the vertical pass follows a row
    // behind.
    static_assert (tileSize >= 2, "a pixel row must not border two other tile rows");
    const auto collectRuns = [this] (const juce::uint8* marks, const juce::uint8* others, std::vector<std::pair<int, int>>& runs)
    {
        runs.clear();
        forEachRunInRow ([=] (int column) { return (marks[column] | others[column]) != 0; },
                         [&runs] (int first, int end) { runs.emplace_back (first, end); });
    };

    // The loop runs to y == h so that the last half-frame row gets its vertical pass, which trails
    // the horizontal pass by one row.
    for (int y = 0; y <= h; ++y)
    {
        const auto tileRow = y / tileSize;

        // At each new tile row, the previous row's own runs are kept and three lists are built:
        // columns live in this tile row, live here or in the row above, and live here or in the
        // row below.
        if (y < h && y % tileSize == 0)
        {
            std::swap (ownRuns, previousOwnRuns);
            const auto* own = &liveTiles[(size_t) (tileRow * tileColumns)];
            collectRuns (own, own, ownRuns);
            collectRuns (own, &liveTiles[(size_t) (std::max (tileRow - 1, 0) * tileColumns)], runsWithAbove);
            collectRuns (own, &liveTiles[(size_t) (std::min (tileRow + 1, tileRows - 1) * tileColumns)], runsWithBelow);
        }

        if (y < h)
        {
            // A tile row's edge rows are read by the vertical pass of the neighbouring tile row,
            // so their horizontal pass also covers the columns live there.
            const auto& runs = y % tileSize == 0 ? runsWithAbove : (y + 1) % tileSize == 0 ? runsWithBelow : ownRuns;

            for (const auto& run : runs)
                FrameUpsampling::upsampleRowHorizontally (source.getLinePointer (y), w, scratchRow (y), run.first, run.second);
        }

        if (y > 0)
        {
            // At the first row of a tile row, the row behind belongs to the previous one.
            const auto& runs = y < h && y % tileSize == 0 ? previousOwnRuns : ownRuns;

            for (const auto& run : runs)
            {
                // Only the blocks this run covers are reset, because addDrawnRuns reads them from
                // the run's start.
                std::fill_n (nonZeroBlocks.begin(), (2 * (run.second - run.first) + drawnBlockPixels - 1) / drawnBlockPixels, (juce::uint8) 0);
                const auto rows = outputRows (y - 1);
                // Output row y - 1 is made from its own scratch row and the scratch rows above and
                // below it.
                FrameUpsampling::upsampleRowVertically (scratchRow (y - 2), scratchRow (y - 1), scratchRow (y),
                                                        rows[0], rows[1], run.first, run.second, nonZeroBlocks.data());
                // Only the rectangles this run added are blended, straight from the output rows,
                // before those rows are reused.
                const auto numDrawn = drawnArea.getNumRectangles();
                addDrawnRuns (y - 1, run.first, run.second);

                if (blendTarget != nullptr)
                {
                    for (int i = numDrawn; i < drawnArea.getNumRectangles(); ++i)
                    {
                        const auto area = drawnArea.getRectangle (i);

                        for (int row = 0; row < 2; ++row)
                            blendTarget->blendRow (rows[(size_t) row] + area.getX() * bytesPerPixel,
                                                   area.getX(), area.getY() + row, area.getWidth());
                    }
                }
            }
        }
    }

    // A direct-only pass left fullFrame untouched, so upsampledTiles still describes what it
    // holds.
    if (! keepFullFrame)
        return;

    // What is no longer live upsamples to transparent.
    const auto isStale = [this] (size_t tile) { return upsampledTiles[tile] != 0 && liveTiles[tile] == 0; };

    forEachTileRun (isStale, [&full] (juce::Rectangle<int> run)
    {
        // Half-frame tile rectangles double to full-frame pixels.
        const auto area = run * 2;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            std::memset (full.getPixelPointer (area.getX(), y), 0, (size_t) (area.getWidth() * bytesPerPixel));
    });

    // Records what fullFrame now holds, for the next pass's stale check.
    upsampledTiles = liveTiles;
}

