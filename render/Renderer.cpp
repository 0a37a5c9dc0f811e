/*
 * Runs a plug-in over an input signal and then over a tail of silence, handing each processed
 * stretch to a destination callback. render() copies the sorted changes into pending, prepares the
 * processor and drives processInBlocks(), which splits each piece at the next change's frame so
 * that applyChangesDue() applies it exactly when position reaches it. The tail is either streamed
 * in block-sized pieces or, when trimming is asked for, rendered whole and cut after its last
 * audible frame. position and nextChange run on across input and tail, so change frames count from
 * the first input sample.
 */
#include "Renderer.h"

#include "BlockViews.h"

#include <algorithm>

namespace torvalune::render
{
    namespace
    {
        /** The number of leading frames up to the last one with a sample at or above the threshold. */
        int audibleLength (const juce::AudioBuffer<float>& audio, int numFrames, float threshold)
        {
            // Scans backwards, so the first frame found loud on any channel ends the audible part:
            // with 4 frames and only index 1 at or above the threshold, it returns 2. All-quiet
            // audio gives 0.
            for (auto frame = numFrames; frame > 0; --frame)
                for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                    if (std::abs (audio.getSample (channel, frame - 1)) >= threshold)
                        return frame;

            return 0;
        }
    }

    Renderer::Renderer (juce::AudioProcessor& p, int size)
        : processor (p), blockSize (size), block (2, size)
    {
    }

    void Renderer::render (InputSignal& input, const TailSettings& tail, const std::vector<ParameterChange>& changes,
                           const Destination& destination)
    {
        jassert (std::is_sorted (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.frame < b.frame; }));
        pending = changes;
        nextChange = 0;
        position = 0;

        const auto sampleRate = input.getSampleRate();
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        // A read shorter than a full block ends the loop; a read of 0 frames ends it without
        // calling the destination.
        for (auto numFrames = blockSize; numFrames == blockSize;)
        {
            numFrames = input.read (block, blockSize);

            if (numFrames > 0)
            {
                processInBlocks (block, numFrames);
                destination (block, numFrames);
            }
        }

        if (tail.trimBelow.has_value())
            renderTrimmedTail ((int) tail.numFrames, *tail.trimBelow, destination);
        else
            renderTail (tail.numFrames, destination);

        processor.releaseResources();
    }

    std::vector<ParameterChange> Renderer::getUnappliedChanges() const
    {
        return { pending.begin() + (std::ptrdiff_t) nextChange, pending.end() };
    }

    void Renderer::processInBlocks (juce::AudioBuffer<float>& audio, int numFrames)
    {
        forEachBlock (audio, numFrames, blockSize, [this] (juce::AudioBuffer<float>& piece)
        {
            for (int start = 0; start < piece.getNumSamples();)
            {
                // Every change at or before position has been applied here, so the next pending
                // change lies strictly after position and the length below stays positive.
                applyChangesDue();

                auto length = piece.getNumSamples() - start;

                // Ends this part just before the next change: at position 1000, with a 512-frame
                // piece and a change at 1300, 300 frames are processed, the change applies, then
                // the remaining 212 frames are processed.
                if (nextChange < pending.size())
                    length = (int) juce::jmin ((juce::int64) length, pending[nextChange].frame - position);

                // The part refers to piece's own channel data from offset start, so processBlock
                // writes its output in place.
                juce::AudioBuffer<float> part (piece.getArrayOfWritePointers(), piece.getNumChannels(), start, length);
                processor.processBlock (part, midi);
                start += length;
                position += length;
            }
        });
    }

    void Renderer::applyChangesDue()
    {
        for (; nextChange < pending.size() && pending[nextChange].frame <= position; ++nextChange)
            pending[nextChange].apply();
    }

    void Renderer::renderTail (juce::int64 numFrames, const Destination& destination)
    {
        for (auto remaining = numFrames; remaining > 0;)
        {
            const auto length = (int) juce::jmin ((juce::int64) blockSize, remaining);
            block.clear();
            processInBlocks (block, length);
            destination (block, length);
            remaining -= length;
        }
    }

    void Renderer::renderTrimmedTail (int numFrames, float threshold, const Destination& destination)
    {
        // Where the silence begins is only known at the end, so the tail is held whole; its
        // length is the plug-in's declared tail, whatever the length of the input.
        juce::AudioBuffer<float> tail (2, numFrames);
        tail.clear();
        processInBlocks (tail, numFrames);

        // Only the frames up to the last one at or above the threshold are passed on; if none
        // reaches it, the destination is not called.
        const auto keep = audibleLength (tail, numFrames, threshold);

        forEachBlock (tail, keep, blockSize, [&] (juce::AudioBuffer<float>& piece) { destination (piece, piece.getNumSamples()); });
    }
}
