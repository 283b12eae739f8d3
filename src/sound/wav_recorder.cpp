/*
 * Turns the speaker's tone changes into a recording in one go at the end of a run. While the show
 * plays, the changes only collect in the synthesiser; finishing then adds the closing silence,
 * works out the length from the end time, writes the header and renders the samples block by block
 * into the file. The header comes first and holds the sizes, so the length has to be known before
 * the first byte is written. Header numbers and samples alike are stored low byte first.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "console/console_state.h"
#include "output/output_file.h"
#include "sound/sound_output.h"
#include "sound/speaker_synth.h"

namespace laama {

namespace {

void put_u16(std::vector<unsigned char>& out, unsigned value)
{
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void put_u32(std::vector<unsigned char>& out, std::uint32_t value)
{
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

void put_tag(std::vector<unsigned char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

std::vector<unsigned char> wav_header(std::uint32_t sample_count)
{
    constexpr unsigned bytes_per_sample = 2;
    // Fits 32 bits because finish refuses anything above max_wav_samples first: 2147483629 samples
    // make 4294967258 bytes, and the 36 added below still fit.
    const std::uint32_t data_bytes = sample_count * bytes_per_sample;
    std::vector<unsigned char> header;
    put_tag(header, "RIFF");
    // The RIFF size leaves out its own tag and itself: the header's 44 bytes less 8 make 36.
    put_u32(header, 36 + data_bytes);
    put_tag(header, "WAVE");
    put_tag(header, "fmt ");
    put_u32(header, 16);
    put_u16(header, 1);  // PCM
    put_u16(header, 1);  // mono
    put_u32(header, SpeakerSynth::sample_rate);
    put_u32(header, SpeakerSynth::sample_rate * bytes_per_sample);
    put_u16(header, bytes_per_sample);
    put_u16(header, 8 * bytes_per_sample);
    put_tag(header, "data");
    put_u32(header, data_bytes);
    return header;
}

// Keeps the speaker's changes and writes the whole recording when the
// program ends, so the samples follow the program clock exactly. The file
// is opened at the start, so a path that cannot be written (a FIFO without
// a reader) is refused before the run; nothing reaches it before the end.
class WavRecorder final : public SpeakerSink {
public:
    explicit WavRecorder(const std::filesystem::path& path)
        : file_(path, OutputFile::Sync::to_disk, OutputFile::Devices::written_to, finishing_interrupted)
    {
    }

    void tone_from(Micros at, unsigned hertz) override { synth_.change_at(SpeakerSynth::position_of(at), hertz); }

    void finish(Micros at) override
    {
        synth_.change_at(SpeakerSynth::position_of(at), 0);
        // Whole samples only, the fraction dropped: an end at 1500010 us gives 72000.
        const std::int64_t total = at * SpeakerSynth::sample_rate / 1'000'000;
        // Checked before the first write, so a recording that is too long throws with nothing
        // written.
        if (total > max_wav_samples) {
            throw OutputError(cannot_write(file_.path(), "the recording is longer than the 4 GiB a WAV file can hold (" +
                                                      std::to_string(max_wav_samples / SpeakerSynth::sample_rate / 60) +
                                                      " minutes)"));
        }
        auto& file = file_;
        const auto header = wav_header(static_cast<std::uint32_t>(total));
        file.write(header.data(), header.size());
        std::vector<std::int16_t> samples(8192);
        std::vector<unsigned char> bytes(2 * samples.size());
        for (std::int64_t done = 0; done < total;) {
            const auto count = static_cast<std::size_t>(std::min<std::int64_t>(total - done, static_cast<std::int64_t>(samples.size())));
            synth_.render(std::span(samples.data(), count));
            for (std::size_t i = 0; i < count; ++i) {
                // Negative samples keep their two's complement bits: -2 becomes 0xFFFE and is
                // stored as FE FF.
                const auto value = static_cast<std::uint16_t>(samples[i]);
                bytes[2 * i] = static_cast<unsigned char>(value & 0xFF);
                bytes[2 * i + 1] = static_cast<unsigned char>(value >> 8);
            }
            file.write(bytes.data(), 2 * count);
            done += static_cast<std::int64_t>(count);
        }
        // Reached only when every block has been written; a throw above skips it.
        file.commit();
    }

private:
    OutputFile file_;
    SpeakerSynth synth_;
};

}  // namespace

std::unique_ptr<SpeakerSink> make_wav_recorder(const std::filesystem::path& path)
{
    return std::make_unique<WavRecorder>(path);
}

}  // namespace laama
