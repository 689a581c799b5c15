#include "editor/components/ParticleFrame.h"

#include "editor/components/FrameUpsampling.h"

#include <algorithm>
#include <cstring>

namespace
{
using FrameUpsampling::bytesPerPixel;

// Runs of non-zero pixels this close together are drawn as one, in half-frame pixels.
constexpr int runJoinGap = 6;
} // namespace

juce::Point<int> ParticleFrame::halfSizeFor (int componentWidth, int componentHeight) noexcept
{
    return { std::max ((componentWidth + 1) / 2, 1), std::max ((componentHeight + 1) / 2, 1) };
}

bool ParticleFrame::setSize (int componentWidth, int componentHeight)
{
    const auto size = halfSizeFor (componentWidth, componentHeight);

    if (halfFrame.getWidth() == size.x && halfFrame.getHeight() == size.y)
        return false;

    halfFrame = FrameUpsampling::makeClearedFrame (size.x, size.y);
    resetTiles();
    return true;
}

void ParticleFrame::compose (const ParticleSimulation::Placements& placements, int count, const ParticleSprites& sprites)
{
    clearTouchedTiles();

    {
        const juce::Image::BitmapData frame (halfFrame, juce::Image::BitmapData::readWrite);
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

            const auto left = placement.x * sx - (float) image.getWidth() * 0.5f;
            const auto top = placement.y * sy - (float) image.getHeight() * 0.5f;
            const auto written = ParticleSprites::blend (frame, sprite, left, top, alphaByte);

            if (! written.isEmpty())
                writtenAreas.push_back (written);
        }
    }

    markTouchedTiles();
    findLiveTiles();
    findDrawnArea();
}

void ParticleFrame::findDrawnArea()
{
    // A full-frame pixel pair of rows 2y and 2y + 1 mixes half-frame rows y - 1 to y + 1, and
    // a full-frame column the half-frame column under it and the ones beside it; where all of
    // those are zero the upsampled pixel is zero too.
    drawnArea.clear();
    const auto width = halfFrame.getWidth();
    const auto height = halfFrame.getHeight();

    for (int y = 0; y < height; ++y)
    {
        mergedRuns.clear();

        for (int row = std::max (y - 1, 0); row <= std::min (y + 1, height - 1); ++row)
            for (int i = rowRunStart[(size_t) row]; i < rowRunStart[(size_t) row + 1]; ++i)
                mergedRuns.emplace_back (std::max (pixelRuns[(size_t) i].first - 1, 0),
                                         std::min (pixelRuns[(size_t) i].second + 1, width));

        if (mergedRuns.empty())
            continue;

        std::sort (mergedRuns.begin(), mergedRuns.end());
        auto current = mergedRuns.front();

        const auto addRun = [this, y] (std::pair<int, int> run)
        {
            drawnArea.addRectangle ((float) (2 * run.first), (float) (2 * y), (float) (2 * (run.second - run.first)), 2.0f);
        };

        for (const auto& run : mergedRuns)
        {
            if (run.first <= current.second + runJoinGap)
            {
                current.second = std::max (current.second, run.second);
                continue;
            }

            addRun (current);
            current = run;
        }

        addRun (current);
    }
}

void ParticleFrame::draw (juce::Graphics& g) const
{
    if (! fullFrame.isValid() || drawnArea.isEmpty() || g.isClipEmpty())
        return;

    // Everything else is transparent and would blend to nothing, and the framework's image
    // blending costs the same for every pixel it covers.
    juce::Graphics::ScopedSaveState saved (g);

    if (g.reduceClipRegion (drawnArea))
        g.drawImageAt (fullFrame, 0, 0);
}

void ParticleFrame::resetTiles()
{
    tileColumns = (halfFrame.getWidth() + tileSize - 1) / tileSize;
    tileRows = (halfFrame.getHeight() + tileSize - 1) / tileSize;
    const auto numTiles = (size_t) (tileColumns * tileRows);
    touchedTiles.assign (numTiles, 0);
    liveTiles.assign (numTiles, 0);
    upsampledTiles.assign (numTiles, 0);
}

template <typename IsMarked, typename UseRun>
void ParticleFrame::forEachRunInRow (IsMarked&& isMarked, UseRun&& useRun) const
{
    const auto width = halfFrame.getWidth();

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

        forEachRunInRow ([&] (int column) { return isMarked ((size_t) (row * tileColumns + column)); },
                         [&] (int first, int end) { useRun (juce::Rectangle<int>::leftTopRightBottom (first, top, end, bottom)); });
    }
}

void ParticleFrame::clearTouchedTiles()
{
    const juce::Image::BitmapData frame (halfFrame, juce::Image::BitmapData::readWrite);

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
        const auto clipped = area.getIntersection (halfFrame.getBounds());

        if (clipped.isEmpty())
            continue;

        for (int row = clipped.getY() / tileSize; row <= (clipped.getBottom() - 1) / tileSize; ++row)
            for (int column = clipped.getX() / tileSize; column <= (clipped.getRight() - 1) / tileSize; ++column)
                touchedTiles[(size_t) (row * tileColumns + column)] = 1;
    }
}

void ParticleFrame::findLiveTiles()
{
    std::fill (liveTiles.begin(), liveTiles.end(), (juce::uint8) 0);
    rowLiveTiles.assign ((size_t) tileColumns, 0);
    pixelRuns.clear();
    rowRunStart.resize ((size_t) halfFrame.getHeight() + 1);

    const juce::Image::BitmapData frame (halfFrame, juce::Image::BitmapData::readOnly);
    const auto width = halfFrame.getWidth();
    const auto height = halfFrame.getHeight();

    // Only touched tiles hold pixels. A pixel row makes live the tiles whose pixels or whose
    // ring of neighbouring pixels it shows anything in.
    for (int y = 0; y < height; ++y)
    {
        rowRunStart[(size_t) y] = (int) pixelRuns.size();
        const auto tileRow = y / tileSize;
        const auto* touched = &touchedTiles[(size_t) (tileRow * tileColumns)];
        const auto* pixels = reinterpret_cast<const juce::uint32*> (frame.getLinePointer (y));
        bool anyInRow = false;

        // The non-zero pixels of a tile's row, joined to the row's last run when the gap is
        // small: fewer, slightly longer runs cost less to draw.
        const auto addPixelRun = [this, y] (const juce::uint32* row, int first, int end)
        {
            while (row[first] == 0)
                ++first;

            while (row[end - 1] == 0)
                --end;

            if ((int) pixelRuns.size() > rowRunStart[(size_t) y] && first - pixelRuns.back().second <= runJoinGap)
                pixelRuns.back().second = end;
            else
                pixelRuns.emplace_back (first, end);
        };

        for (int column = 0; column < tileColumns; ++column)
        {
            if (touched[column] == 0)
                continue;

            const auto first = column * tileSize;
            const auto end = std::min (first + tileSize, width);
            juce::uint32 seen = 0;

            for (int x = first; x < end; ++x)
                seen |= pixels[x];

            if (seen == 0)
                continue;

            anyInRow = true;
            rowLiveTiles[(size_t) column] = 1;
            addPixelRun (pixels, first, end);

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

        if (y % tileSize == 0 && tileRow > 0)
            markRow (tileRow - 1);

        if ((y + 1) % tileSize == 0 && tileRow + 1 < tileRows)
            markRow (tileRow + 1);

        std::fill (rowLiveTiles.begin(), rowLiveTiles.end(), (juce::uint8) 0);
    }

    rowRunStart[(size_t) height] = (int) pixelRuns.size();
}

void ParticleFrame::upsample()
{
    if (! halfFrame.isValid())
        return;

    const auto w = halfFrame.getWidth();
    const auto h = halfFrame.getHeight();

    if (fullFrame.getWidth() != 2 * w || fullFrame.getHeight() != 2 * h)
    {
        upsampleScratch = FrameUpsampling::makeClearedFrame (2 * w, h);
        fullFrame = FrameUpsampling::makeClearedFrame (2 * w, 2 * h);
        std::fill (upsampledTiles.begin(), upsampledTiles.end(), (juce::uint8) 0);
    }

    const juce::Image::BitmapData source (halfFrame, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData middle (upsampleScratch, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData target (fullFrame, juce::Image::BitmapData::readWrite);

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

    for (int y = 0; y <= h; ++y)
    {
        const auto tileRow = y / tileSize;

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
            const auto& runs = y % tileSize == 0 ? runsWithAbove : (y + 1) % tileSize == 0 ? runsWithBelow : ownRuns;

            for (const auto& run : runs)
                FrameUpsampling::upsampleRowHorizontally (source, middle, y, run.first, run.second);
        }

        if (y > 0)
        {
            // At the first row of a tile row, the row behind belongs to the previous one.
            const auto& runs = y < h && y % tileSize == 0 ? previousOwnRuns : ownRuns;

            for (const auto& run : runs)
                FrameUpsampling::upsampleRowVertically (middle, target, y - 1, run.first, run.second);
        }
    }

    // What is no longer live upsamples to transparent.
    const auto isStale = [this] (size_t tile) { return upsampledTiles[tile] != 0 && liveTiles[tile] == 0; };

    forEachTileRun (isStale, [&target] (juce::Rectangle<int> run)
    {
        const auto area = run * 2;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            std::memset (target.getPixelPointer (area.getX(), y), 0, (size_t) (area.getWidth() * bytesPerPixel));
    });

    upsampledTiles = liveTiles;
}

