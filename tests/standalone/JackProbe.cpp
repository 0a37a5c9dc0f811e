// A JACK client of the standalone test's own: plays a short noise burst into a client's two
// inputs, records its two outputs, and tells whether what came back was processed by a reverb:
// the burst itself comes through, and sound goes on after the burst has ended.
//
//   torvalune-jack-probe CLIENT      (exit 0 when it was; the server comes from JACK_DEFAULT_SERVER)

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // State shared between main and the JACK process callback. Main fills it in before activation
    // and afterwards touches only playing, finished and, once the client is deactivated, recorded;
    // while the client runs, the callback alone moves position and noiseState.
    struct Probe
    {
        // The probe's own ports: outputs feed the target's inputs, and inputs capture the target's
        // outputs.
        jack_port_t* outputs[2] {};
        jack_port_t* inputs[2] {};
        // main sizes each channel to two seconds of frames, and recording ends when they are full.
        std::vector<float> recorded[2];
        // main sets this to a twentieth of the sample rate, 50 ms, for example 2400 frames at 48
        // kHz.
        jack_nframes_t burstFrames = 0;
        jack_nframes_t position = 0;
        std::atomic<bool> playing { false }, finished { false };
        unsigned noiseState = 12345;
    };

    float nextNoise (unsigned& state)
    {
        // A linear congruential step. The top 24 of the 32 bits, divided by 2^24, fall in [0, 1),
        // so the result lies in [-0.5, 0.5).
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / (float) (1u << 24) - 0.5f;
    }

    int process (jack_nframes_t numFrames, void* arg)
    {
        auto& probe = *static_cast<Probe*> (arg);

        // Outputs are zeroed on every cycle, so the target hears silence before playing is set and
        // after the recording is full.
        for (int channel = 0; channel < 2; ++channel)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (probe.outputs[channel], numFrames));
            std::fill (out, out + numFrames, 0.0f);
        }

        if (! probe.playing || probe.finished)
            return 0;

        for (int channel = 0; channel < 2; ++channel)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (probe.outputs[channel], numFrames));
            const auto* in = static_cast<const float*> (jack_port_get_buffer (probe.inputs[channel], numFrames));
            auto& recorded = probe.recorded[channel];

            // The two channels draw from one noise sequence in turn, so left and right get
            // different samples. Only frames below burstFrames carry noise, and frames past the
            // end of recorded are not stored.
            for (jack_nframes_t i = 0; i < numFrames && probe.position + i < recorded.size(); ++i)
            {
                if (probe.position + i < probe.burstFrames)
                    out[i] = nextNoise (probe.noiseState);

                recorded[probe.position + i] = in[i];
            }
        }

        // position advances by the whole block; once it reaches two seconds, finished stops all
        // further playing and recording.
        probe.position += numFrames;

        if (probe.position >= probe.recorded[0].size())
            probe.finished = true;

        return 0;
    }

    bool connect (jack_client_t* client, const std::string& from, const std::string& to)
    {
        if (jack_connect (client, from.c_str(), to.c_str()) == 0)
            return true;

        std::fprintf (stderr, "cannot connect %s to %s\n", from.c_str(), to.c_str());
        return false;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: torvalune-jack-probe CLIENT\n");
        return 2;
    }

    const std::string target = argv[1];
    // JackNoStartServer makes the open fail when no server is running, rather than start one.
    auto* client = jack_client_open ("torvalune-probe", JackNoStartServer, nullptr);

    if (client == nullptr)
    {
        std::fprintf (stderr, "no JACK server to connect to\n");
        return 1;
    }

    Probe probe;
    const auto rate = jack_get_sample_rate (client);
    probe.burstFrames = rate / 20;

    for (auto& channel : probe.recorded)
        channel.assign (2 * rate, 0.0f);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto suffix = std::to_string (channel + 1);
        probe.outputs[channel] = jack_port_register (client, ("out_" + suffix).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        probe.inputs[channel]  = jack_port_register (client, ("in_" + suffix).c_str(),  JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    jack_set_process_callback (client, process, &probe);

    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "cannot activate the probe\n");
        return 1;
    }

    auto connected = true;

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto suffix = std::to_string (channel + 1);
        // The target's ports are named in_1, in_2, out_1 and out_2. Every connection is tried even
        // after one fails, so each failure is printed.
        connected &= connect (client, jack_port_name (probe.outputs[channel]), target + ":in_" + suffix);
        connected &= connect (client, target + ":out_" + suffix, jack_port_name (probe.inputs[channel]));
    }

    if (! connected)
        return 1;

    // Let the connections settle, then play and record for two seconds of the server's time.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    probe.playing = true;

    // Waits at most 1000 times 10 ms, ten seconds of wall time, for two seconds of the server's
    // audio.
    for (int waited = 0; ! probe.finished && waited < 1000; ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    // The client is deactivated before recorded is read, so the callback can no longer write to
    // it.
    jack_deactivate (client);
    jack_client_close (client);

    if (! probe.finished)
    {
        std::fprintf (stderr, "the server did not run the probe for two seconds\n");
        return 1;
    }

    // Where the burst arrives, however many blocks late; then its loudest sample, and the level
    // from 50 to 550 ms after it ended, where an untouched input would be silent.
    const auto& left = probe.recorded[0];
    // When no sample passes the threshold, find_if returns end, so arrival equals the size and the
    // check below reports that nothing came back.
    const auto arrival = (size_t) (std::find_if (left.begin(), left.end(), [] (float x) { return std::abs (x) > 1.0e-3f; }) - left.begin());

    // Both windows end by arrival + burstFrames + 0.55 s, so a full second after the burst keeps
    // them inside the recording. At 48 kHz, with 96000 frames and a 2400-frame burst, arrival must
    // stay below 45600.
    if (arrival + probe.burstFrames + rate >= left.size())
    {
        std::printf ("nothing came back from %s\n", target.c_str());
        return 1;
    }

    auto burstPeak = 0.0f;
    auto tailEnergy = 0.0;
    const auto tailStart = arrival + probe.burstFrames + rate / 20, tailLength = (size_t) rate / 2;

    for (const auto& channel : probe.recorded)
    {
        for (size_t i = arrival; i < arrival + probe.burstFrames; ++i)
            burstPeak = std::max (burstPeak, std::abs (channel[i]));

        for (size_t i = tailStart; i < tailStart + tailLength; ++i)
            tailEnergy += (double) channel[i] * channel[i];
    }

    // The energy was summed over both channels, hence the division by twice the window length.
    const auto tailRms = std::sqrt (tailEnergy / (2.0 * (double) tailLength));
    std::printf ("%s: the burst came back after %zu frames, peak %.3f; level after it %.5f RMS\n",
                 target.c_str(), arrival, (double) burstPeak, tailRms);

    // Success needs the burst to come back with a peak above 0.05 and sound above 0.001 RMS to
    // remain after it.
    return burstPeak > 0.05f && tailRms > 1.0e-3 ? 0 : 1;
}
