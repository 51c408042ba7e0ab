// Voice trimming reads its leading silence straight from the open file's buffer. This test
// holds it to a plain scan of one-byte mmioRead calls written here, over fixture files that
// cross buffer boundaries, end inside the chunk or right after it, in both sample sizes and
// with thresholds at the extremes: same bytes, same length, same file position afterwards.
#include <algorithm>
#include <climits>
#include <random>

#include "loading/silence.h"
#include "loading/voice_trim.h"
#include "native/loading_fixture.h"

namespace orvo::test {
namespace {

using wav::Bytes;

struct Reference {
    Bytes samples; // the whole working copy
    uint32_t dataLength = 0;
};

// The trimming algorithm, literally: one mmioRead call per byte of the leading scan, and a
// byte that the file does not supply counting as silence.
Reference ReferenceTrim(HMMIO file, uint32_t size, uint32_t dataOffset, uint16_t bits, int32_t threshold) {
    const uint32_t s = bits == 8 ? 1 : 2;
    const int64_t centre = bits == 8 ? 128 : 0;
    const uint8_t silence = bits == 8 ? 128 : 0;
    auto silent = [&](int64_t v) { return centre - threshold < v && v < centre + threshold; };
    auto decode = [&](const uint8_t *b) -> int64_t {
        return s == 1 ? b[0] : static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
    };
    Reference out;
    out.samples.assign(size, silence);
    uint32_t p = 0;
    bool found = false;
    uint8_t sample[2];
    for (; p < size; p += s) {
        sample[0] = sample[1] = silence;
        for (uint32_t i = 0; i < s; ++i) {
            char byte;
            if (mmioRead(file, &byte, 1) == 1) sample[i] = static_cast<uint8_t>(byte);
        }
        if (!silent(decode(sample))) {
            found = true;
            break;
        }
    }
    uint32_t length;
    if (!found) {
        mmioSeek(file, static_cast<LONG>(dataOffset), SEEK_SET);
        if (size) mmioRead(file, reinterpret_cast<HPSTR>(out.samples.data()), static_cast<LONG>(size));
        length = size;
    } else {
        const uint32_t kept = size - p;
        for (uint32_t i = 0; i < s && i < kept; ++i) out.samples[i] = sample[i];
        if (kept > s) mmioRead(file, reinterpret_cast<HPSTR>(out.samples.data() + s), static_cast<LONG>(kept - s));
        length = kept;
        if (kept >= 2) {
            for (int64_t q = kept - 2; q >= 0; q -= 2) {
                if (!silent(decode(out.samples.data() + q))) {
                    length = static_cast<uint32_t>(q + 2);
                    break;
                }
                out.samples[q] = out.samples[q + 1] = silence;
            }
        }
    }
    if (length % 2) ++length;
    out.dataLength = length;
    return out;
}

struct Fixture {
    std::string name;
    uint16_t bits;
    Bytes data;
    std::optional<uint32_t> declared; // a size larger than the data: the file ends inside
    Bytes after;                      // bytes after the data chunk
};

// The size of the reader's buffer, so the fixtures cross its boundaries.
size_t BufferBytes(TempDir &dir) {
    std::string path = dir.Write(Bytes(1));
    HMMIO file = mmioOpenA(path.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    MMIOINFO info{};
    if (!file || mmioGetInfo(file, &info, 0) != 0 || info.cchBuffer <= 0) std::abort();
    mmioClose(file, 0);
    return static_cast<size_t>(info.cchBuffer);
}

std::vector<Fixture> Fixtures(size_t buffer) {
    std::vector<Fixture> out;
    const size_t header = 12 + 8 + 16 + 8; // the data starts here
    std::mt19937 random(12345);
    auto noise = [&](size_t n, int amplitude) {
        Bytes b(n);
        for (auto &x : b) x = static_cast<uint8_t>(static_cast<int>(random() % (2 * amplitude + 1)) - amplitude);
        return b;
    };
    for (uint16_t bits : {uint16_t{8}, uint16_t{16}}) {
        const uint8_t silence = bits == 8 ? 128 : 0;
        for (size_t lead :
             {size_t{0}, size_t{1}, buffer - header - 1, buffer - header, buffer - header + 1, 2 * buffer + 5}) {
            for (size_t sound : {size_t{0}, size_t{1}, size_t{2}, size_t{777}}) {
                Fixture f{"b" + std::to_string(bits) + "_lead" + std::to_string(lead) + "_sound" +
                              std::to_string(sound),
                          bits,
                          Bytes(lead, silence),
                          std::nullopt,
                          {}};
                Bytes loud = noise(sound, 120);
                for (auto &x : loud) x = static_cast<uint8_t>(x ^ 0x80);
                f.data.insert(f.data.end(), loud.begin(), loud.end());
                Bytes tail(sound ? 300 : 0, silence);
                f.data.insert(f.data.end(), tail.begin(), tail.end());
                out.push_back(f);
                Fixture cut = f;
                cut.name += "_cut";
                cut.declared = static_cast<uint32_t>(f.data.size() + 9000);
                out.push_back(cut);
                Fixture trailer = f;
                trailer.name += "_after";
                trailer.after = {0x33, 0x77};
                out.push_back(trailer);
            }
        }
        // Quiet noise, near the band's edges.
        Fixture quiet{"b" + std::to_string(bits) + "_quiet", bits, noise(buffer + 3000, 60), std::nullopt, {}};
        if (bits == 8)
            for (auto &x : quiet.data) x = static_cast<uint8_t>(x + 128);
        out.push_back(quiet);
    }
    return out;
}

TEST(LeadingScan, BufferPathMatchesOneByteReads) {
    TempDir dir;
    int compared = 0;
    for (const Fixture &f : Fixtures(BufferBytes(dir))) {
        wav::Format format;
        format.bitsPerSample = f.bits;
        wav::File file = wav::Simple(format, f.data);
        if (f.declared) file.chunks[1].Size(*f.declared).NoPad();
        file.trailing = f.after;
        if (f.declared || !f.after.empty()) file.riffSize = 0xFFFFFFF0u;
        const Bytes built = file.Build();
        std::string path = dir.Write(built);
        for (int32_t threshold : {50, 0, -1, 1, 129, 30000, INT_MAX, INT_MIN}) {
            SCOPED_TRACE(f.name + " threshold " + std::to_string(threshold));
            HMMIO a = mmioOpenA(path.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
            HMMIO b = mmioOpenA(path.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
            ASSERT_TRUE(a && b);
            const DWORD dataOffset = 12 + 8 + 16 + 8;
            const uint32_t size = f.declared ? *f.declared : static_cast<uint32_t>(f.data.size());
            mmioSeek(a, static_cast<LONG>(dataOffset), SEEK_SET);
            mmioSeek(b, static_cast<LONG>(dataOffset), SEEK_SET);

            loading::TrimmedData got;
            ASSERT_TRUE(loading::TrimVoice(a, size, dataOffset, f.bits, threshold, got));
            Reference want = ReferenceTrim(b, size, dataOffset, f.bits, threshold);
            ASSERT_EQ(got.dataLength, want.dataLength);
            // The working copy holds only what the file has of the chunk; the rest is silence.
            const size_t held = std::min<size_t>(size, built.size() - dataOffset);
            ASSERT_EQ(got.samples.size(), held);
            ASSERT_TRUE(std::equal(got.samples.data(), got.samples.data() + held, want.samples.begin()));
            const uint8_t silence = f.bits == 8 ? 128 : 0;
            ASSERT_TRUE(std::all_of(want.samples.begin() + held, want.samples.end(),
                                    [&](uint8_t value) { return value == silence; }));
            // Where the file stands, and what it reads next, agree too.
            EXPECT_EQ(mmioSeek(a, 0, SEEK_CUR), mmioSeek(b, 0, SEEK_CUR));
            mmioSeek(a, static_cast<LONG>(dataOffset), SEEK_SET);
            mmioSeek(b, static_cast<LONG>(dataOffset), SEEK_SET);
            char x[64], y[64];
            ASSERT_EQ(mmioRead(a, x, 64), mmioRead(b, y, 64));
            mmioClose(a, 0);
            mmioClose(b, 0);
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

// The in-memory part of the scan against the definition, around its block boundaries.
TEST(LeadingScan, FirstSoundSampleMatchesTheBand) {
    std::mt19937 random(99);
    for (uint16_t bits : {uint16_t{8}, uint16_t{16}}) {
        const loading::SampleLayout layout = loading::LayoutForBits(bits);
        for (int32_t threshold : {50, 0, -7, 1, 127, 128, 129, 32767, 32768, 40000, INT_MAX, INT_MIN}) {
            const loading::SilenceBand band = loading::MakeSilenceBand(layout.centre, threshold);
            for (size_t count : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{200}}) {
                for (int trial = 0; trial < 20; ++trial) {
                    Bytes bytes(count * layout.size);
                    for (auto &b : bytes) b = static_cast<uint8_t>(random());
                    // Mostly silence, with a sound at a random place or none at all.
                    for (size_t i = 0; i < count; ++i) {
                        if (layout.size == 1)
                            bytes[i] = static_cast<uint8_t>(128 + static_cast<int>(random() % 5) - 2);
                        else
                            bytes[2 * i] = static_cast<uint8_t>(random() % 3), bytes[2 * i + 1] = 0;
                    }
                    if (count && trial % 2) bytes[(random() % count) * layout.size + layout.size - 1] ^= 0x70;
                    size_t want = count;
                    for (size_t i = 0; i < count; ++i) {
                        if (!band.Contains(loading::DecodeSample(bytes.data() + i * layout.size, layout.size))) {
                            want = i;
                            break;
                        }
                    }
                    ASSERT_EQ(loading::FirstSoundSample(bytes.data(), count, layout, band), want)
                        << bits << " bits, threshold " << threshold << ", " << count << " samples";
                }
            }
        }
    }
}

} // namespace
} // namespace orvo::test
