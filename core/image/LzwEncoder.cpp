#include "core/image/LzwEncoder.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace quillon::image {

// The output is what libtiff's encoder writes, byte for byte; only the work
// differs. Most bytes go through a small loop that hits in a hash table and
// moves on; long runs of one byte are coded a whole string at a time.

namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEoi = 257;
constexpr unsigned kFirst = 258;
constexpr unsigned kBitsMin = 9;
// libtiff's own encoder clears once code 4093 is taken, one code before its
// decoder would need a 13th bit; readers are tested against that output, so
// we clear at the same place rather than use the last codes.
constexpr unsigned kFull = 4094;
// libtiff also clears early when the ratio since the last check got worse;
// doing the same keeps our strips byte for byte what libtiff wrote before.
constexpr std::int64_t kCheckGap = 10000;

// The string table: open addressing over (prefix, byte) in 32768 slots, at
// most an eighth full. A string in the table is known by its slot. Every
// 128th slot stands for a one-byte string (two between them for Clear and
// EOI) and holds no other, so that they take no run of slots. A slot holds a 16-bit tag, byte << 8 | distance from the
// home slot, plus one so that 0 is empty; with the home slot it identifies
// the prefix. A hit thus needs the tag only to be checked: the next lookup
// starts from the slot at once.
constexpr unsigned kSlotBits = 15;
constexpr std::uint32_t kSlots = 1u << kSlotBits;
constexpr std::uint32_t kSlotMask = kSlots - 1;
constexpr std::uint32_t kMaxDistance = 126;
constexpr std::uint32_t kEmptyTag = 0;
constexpr std::uint32_t kReservedTag = 0xffff; // no string's: bit 7 is never set
// "No slot": a string too far from home is coded but never entered, which
// the decoder does not mind. Stores for it land here.
constexpr std::uint32_t kNone = kSlots;

constexpr std::uint32_t literalId(std::uint32_t byte)
{
    return byte < 256 ? byte << 7 : ((byte - 256) << 7) + 64;
}

constexpr std::uint32_t tagOf(std::uint32_t byte, std::uint32_t distance)
{
    return ((byte << 8) | distance) + 1;
}

// The byte's part of the home slot.
constexpr std::array<std::uint16_t, 256> kSpread = [] {
    std::array<std::uint16_t, 256> a{};
    for (std::uint32_t b = 0; b < 256; ++b)
        a[b] = std::uint16_t(((b + 1) * 0x9e3779b1u) >> (32 - kSlotBits));
    return a;
}();

// The prefix's part is multiplied so that strings sharing bytes in another
// order do not share a home; 9 is odd, so different prefixes still differ.
inline std::uint32_t homeSlot(std::uint32_t prefix, std::uint32_t byte)
{
    return (prefix * 9 + kSpread[byte]) & kSlotMask;
}

// Codes wait as string ids and are packed into bits in batches, which keeps
// widths and bit shifting out of the hot loop.
constexpr unsigned kCodeRoom = 8192;
constexpr unsigned kPackAt = 4096;
constexpr std::ptrdiff_t kSegment = 2048; // bytes the hot loop takes at a time

// Per byte: the longest string of it repeated that the table holds, as
// last seen, so a run is coded a whole string at a time; for a few bytes
// also every shorter one, so the end of a run is found at once too.
struct Run {
    unsigned generation; // of the table it was read from
    std::uint32_t length;
    std::uint32_t top;
    int chain; // index into Tables::chains, or -1
};
constexpr int kChains = 4;
struct Chain {
    std::uint16_t ids[kFull]; // ids[k] is the string of k bytes
};

struct Tables {
    std::uint16_t tags[kNone + 1];
    std::uint16_t codes[kNone + 1]; // by string id; literalId(b) holds b
    std::uint16_t waiting[kCodeRoom];
    Run runs[256];
    Chain chains[kChains];
};

// Whether (prefix, byte) is in the table: its slot, else the slot it would
// go to (kNone if none) and its tag there.
inline bool lookup(const Tables &t, std::uint32_t prefix, std::uint32_t byte, std::uint32_t *slot, std::uint32_t *tag)
{
    std::uint32_t h = homeSlot(prefix, byte);
    std::uint32_t want = tagOf(byte, 0);
    for (;;) {
        const std::uint32_t found = t.tags[h];
        if (found == want) {
            *slot = h;
            return true;
        }
        if (found == kEmptyTag)
            break;
        if (((want - 1) & 0x7f) == kMaxDistance) {
            h = kNone;
            break;
        }
        h = (h + 1) & kSlotMask;
        ++want;
    }
    *slot = h;
    *tag = want;
    return false;
}

inline std::uint64_t load64(const quint8 *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;

// Where the run of `byte` from p ends.
inline const quint8 *runEnd(const quint8 *p, const quint8 *end, std::uint32_t byte)
{
    while (end - p >= 8 && load64(p) == byte * kEveryByte)
        p += 8;
    while (p != end && *p == byte)
        ++p;
    return p;
}

// Runs shorter than about this are left to the hot loop, about as fast.
constexpr std::size_t kLongRun = 32;

// Where the first run of at least kLongRun - 1 equal bytes starts in [from,
// end), or end: three aligned 8-byte words of one byte in a row.
inline const quint8 *findRun(const quint8 *from, const quint8 *end)
{
    const std::ptrdiff_t toAligned = std::ptrdiff_t(-reinterpret_cast<std::uintptr_t>(from) & 7);
    if (end - from < toAligned + 24)
        return end;
    for (const quint8 *q = from + toAligned; end - q >= 24; q += 8) {
        const std::uint64_t w = load64(q);
        // One test, not three branches: short runs are common in some images.
        if (((w ^ load64(q + 8)) | (w ^ load64(q + 16)) | (w ^ (w & 0xff) * kEveryByte)) == 0) [[unlikely]] {
            const quint8 *first = q;
            while (first > from && first[-1] == *q)
                --first;
            return first;
        }
    }
    return end;
}

// The width of the next code once freeEnt strings are in the table.
constexpr unsigned widthAt(unsigned freeEnt)
{
    return kBitsMin + (freeEnt >= 512) + (freeEnt >= 1024) + (freeEnt >= 2048);
}

// Writes codes high bit first. Widths follow the decoder: one more bit once
// a code would not fit in the next (a code early), back to 9 after a Clear.
struct Packer {
    quint8 *op;
    std::uint64_t acc = 0; // the low `pending` bits are not yet written
    unsigned pending = 0;
    unsigned width = kBitsMin;
    unsigned freeEnt = kFirst;

    // Must run before the table is cleared.
    Q_NEVER_INLINE void pack(const Tables &t, unsigned n)
    {
        quint8 *o = op;
        std::uint64_t a = acc;
        unsigned bits = pending;
        unsigned w = width;
        unsigned f = freeEnt;
        // 8 bytes each time, moving on by the whole ones: no branch.
        auto put = [&](std::uint64_t value, unsigned count) {
            a = (a << count) | value;
            bits += count;
            qToBigEndian(a << (64 - bits), o);
            o += bits >> 3;
            bits &= 7;
        };
        unsigned i = 0;
        while (i < n) {
            // Codes left at this width; two at a time while both are plain
            // codes, which halves the chain through the bit accumulator.
            unsigned left = w < 12 ? (1u << w) - f : kFull;
            while (left >= 2 && n - i >= 2) {
                const std::uint32_t first = t.codes[t.waiting[i]];
                const std::uint32_t second = t.codes[t.waiting[i + 1]];
                if ((first == kClear) | (second == kClear)) [[unlikely]]
                    break;
                put((std::uint64_t(first) << w) | second, 2 * w);
                i += 2;
                f += 2;
                left -= 2;
            }
            if (w < 12 && f == 1u << w) {
                ++w;
                continue;
            }
            if (i == n)
                break;
            const std::uint32_t code = t.codes[t.waiting[i++]];
            put(code, w);
            if (code == kClear) [[unlikely]] {
                f = kFirst;
                w = kBitsMin;
            } else if (++f == 1u << w && w < 12) [[unlikely]] {
                ++w;
            }
        }
        op = o;
        acc = a;
        pending = bits;
        width = w;
        freeEnt = f;
    }

    quint8 *finish()
    {
        if (pending > 0)
            *op++ = quint8(acc << (8 - pending));
        return op;
    }
};

// The state the hot loop works on.
struct Hot {
    const quint8 *p;
    std::uint32_t word; // id of the string matched so far
    unsigned n; // codes waiting
    unsigned freeEnt;
};

// The hot loop: codes the bytes before `stop`. Returns false early, just
// after the miss that fills the table.
Q_NEVER_INLINE bool advance(Tables &t, Hot *hot, const quint8 *stop)
{
    const quint8 *p = hot->p;
    std::uint32_t word = hot->word;
    unsigned n = hot->n;
    unsigned freeEnt = hot->freeEnt;
    while (p < stop) {
        const std::uint32_t c = *p++;
        std::uint32_t h = homeSlot(word, c);
        std::uint32_t want = tagOf(c, 0);
        std::uint32_t tag = t.tags[h];
        if (tag == want) [[likely]] {
            word = h;
            continue;
        }
        if (tag != kEmptyTag) {
            // The home slot holds another string.
            std::uint32_t distance = 0;
            do {
                h = (h + 1) & kSlotMask;
                tag = t.tags[h];
                ++want;
            } while (tag != want && tag != kEmptyTag && ++distance < kMaxDistance);
            if (tag == want) {
                word = h;
                continue;
            }
            if (tag != kEmptyTag)
                h = kNone;
        }
        t.tags[h] = std::uint16_t(want);
        t.codes[h] = std::uint16_t(freeEnt);
        t.waiting[n++] = std::uint16_t(word);
        word = literalId(c);
        if (++freeEnt == kFull) [[unlikely]] {
            *hot = Hot{p, word, n, freeEnt};
            return false;
        }
    }
    *hot = Hot{p, word, n, freeEnt};
    return true;
}

// Output room for one strip's codes. At most one code of 12 bits per input
// byte, a Clear every 3836 codes, the first Clear, a last Clear, EOI, and
// slack for the 8-byte stores: 1.5 times the input. Kept per thread and
// lane rather than making `out` that large, which would be zeroed and given
// back per strip.
class Room {
public:
    quint8 *take(std::size_t size)
    {
        const std::size_t room = size + size / 2 + size / 1024 + 24;
        // Rows wider than usual strips get a buffer for this strip only.
        constexpr std::size_t kKeptRoom = std::size_t(4) << 20;
        if (room > kKeptRoom) {
            m_once = std::make_unique_for_overwrite<quint8[]>(room);
            return m_once.get();
        }
        m_once.reset();
        if (m_keptSize < room) {
            m_kept.reset();
            m_keptSize = 0;
            const std::size_t keep = std::max(room, kKeptRoom / 8);
            m_kept = std::make_unique_for_overwrite<quint8[]>(keep);
            m_keptSize = keep;
        }
        return m_kept.get();
    }
    // Gives back a buffer taken for one strip only.
    void release() { m_once.reset(); }

private:
    std::unique_ptr<quint8[]> m_kept;
    std::size_t m_keptSize = 0;
    std::unique_ptr<quint8[]> m_once;
};

// Strips one thread codes side by side; see lzwEncodeStrips. More than two
// measured no faster: the registers run out.
constexpr int kLanes = 2;

// Kept per thread: fresh ones per strip cost page faults.
struct Lane {
    std::unique_ptr<Tables> tables = std::make_unique_for_overwrite<Tables>();
    Room room;
};

Lane &laneOf(int index)
{
    thread_local std::array<std::unique_ptr<Lane>, kLanes> lanes;
    if (!lanes[index])
        lanes[index] = std::make_unique<Lane>();
    return *lanes[index];
}

// One strip's coding, stopped wherever the hot loop is due so that several
// strips can go through it together.
class StripCoder {
public:
    Tables *t = nullptr;
    // The hot loop's state, and where its current piece ends.
    Hot hot{};
    const quint8 *stop = nullptr;

    void begin(Lane &lane, const quint8 *data, std::size_t size, std::vector<quint8> *to)
    {
        t = lane.tables.get();
        out = to;
        output = &lane.room;
        first = output->take(size);
        packer = Packer{first};
        n = 0;
        for (std::uint32_t b = 0; b < kFirst; ++b)
            t->codes[literalId(b)] = std::uint16_t(b);
        push(literalId(kClear));
        p = data;
        end = data + size;
        countFrom = nullptr;
        if (size == 0)
            return;
        generation = 0;
        for (Run &run : t->runs)
            run = Run{generation, 1, 0, -1};
        clearTable();
        freeEnt = kFirst;
        countFrom = data;
        clearBits = kBitsMin;
        checkpoint = kCheckGap;
        ratio = 0;
        nextChain = 0;
        word = literalId(*p++);
        runsFrom = p;
    }

    // Codes up to where the hot loop is due: true with `hot` and `stop` set
    // for it; false once all the input is coded.
    bool toHotLoop()
    {
        while (p != end) {
            if (n >= kPackAt)
                pack();
            // Bytes the hot loop may take: it does not check the ratio.
            const std::ptrdiff_t room = std::min({kSegment, end - p, (countFrom - p) + std::ptrdiff_t(checkpoint) - 1});
            if (room <= 0) {
                step();
                continue;
            }
            const quint8 *const limit = p + room;
            const quint8 *const run = runsFrom < limit ? findRun(std::max(p, runsFrom), limit) : limit;
            if (run == p) {
                // Up to its first miss byte by byte, then most of it at once.
                runsFrom = runEnd(p, end, *p);
                while (p < runsFrom) {
                    if (n >= kPackAt)
                        pack();
                    if (step())
                        break;
                }
                continue;
            }
            hot = Hot{p, word, n, freeEnt};
            stop = run;
            return true;
        }
        return false;
    }

    // Bytes the hot loop may take before it must come back here.
    std::ptrdiff_t hotLeft() const { return std::min<std::ptrdiff_t>(stop - hot.p, kFull - hot.freeEnt); }

    // Takes the hot loop's state back; clears the table if it filled.
    void fromHotLoop()
    {
        p = hot.p;
        word = hot.word;
        n = hot.n;
        freeEnt = hot.freeEnt;
        if (freeEnt == kFull)
            restart();
    }

    // Codes what is left and appends the strip to the output.
    void finish()
    {
        if (countFrom) {
            push(word);
            if (++freeEnt == kFull)
                push(literalId(kClear));
        }
        push(literalId(kEoi));
        pack();
        out->insert(out->end(), first, packer.finish());
        output->release();
    }

private:
    std::vector<quint8> *out = nullptr;
    Room *output = nullptr;
    quint8 *first = nullptr;
    Packer packer{nullptr};
    unsigned n = 0; // codes waiting
    unsigned generation = 0;
    const quint8 *p = nullptr;
    const quint8 *end = nullptr;
    unsigned freeEnt = kFirst;
    // For the ratio check: where bytes were counted from (null for an empty
    // strip) and the width of the Clear that started the count.
    const quint8 *countFrom = nullptr;
    std::int64_t clearBits = kBitsMin;
    std::int64_t checkpoint = kCheckGap;
    std::int64_t ratio = 0;
    int nextChain = 0;
    std::uint32_t word = 0; // the string matched so far
    const quint8 *runsFrom = nullptr; // where a run may start that is not yet coded

    void push(std::uint32_t id) { t->waiting[n++] = std::uint16_t(id); }
    void pack()
    {
        packer.pack(*t, n);
        n = 0;
    }
    void clearTable()
    {
        std::fill_n(t->tags, kSlots, kEmptyTag);
        for (std::uint32_t b = 0; b < kFirst; ++b)
            t->tags[literalId(b)] = kReservedTag;
        ++generation;
    }
    void restart()
    {
        push(literalId(kClear));
        pack();
        clearTable();
        ratio = 0;
        countFrom = p;
        clearBits = widthAt(freeEnt);
        freeEnt = kFirst;
    }
    // After code freeEnt - 1 went to a new string, p just past its last
    // byte: clears or checks the ratio as libtiff does.
    void added()
    {
        if (freeEnt == kFull) {
            restart();
        } else if (widthAt(freeEnt) != widthAt(freeEnt - 1)) {
            // libtiff skips the ratio check when the width grows.
        } else if (const std::int64_t inBytes = p - countFrom; inBytes >= checkpoint) {
            checkpoint = inBytes + kCheckGap;
            // Bits since the Clear, by the widths the codes went out with.
            std::int64_t outBits = clearBits;
            for (unsigned from = kFirst, top = 512, width = kBitsMin; from < freeEnt; top *= 2, ++width) {
                const unsigned to = std::min(freeEnt, top);
                outBits += std::int64_t(to - from) * width;
                from = to;
            }
            std::int64_t r;
            if (inBytes > 0x7fffff) { // as libtiff, to stay byte-identical
                r = outBits >> 8;
                r = r == 0 ? 0x7fffffff : inBytes / r;
            } else {
                r = (inBytes << 8) / outBits;
            }
            if (r <= ratio)
                restart();
            else
                ratio = r;
        }
    }
    // Codes `prefix` and enters the new string at `slot` with `tag`.
    void emitAndEnter(std::uint32_t prefix, std::uint32_t slot, std::uint32_t tag)
    {
        push(prefix);
        t->tags[slot] = std::uint16_t(tag);
        t->codes[slot] = std::uint16_t(freeEnt);
        ++freeEnt;
        added();
    }
    // A run of c starts at p, just after a miss on c: codes it a whole
    // string at a time, adding the strings LZW would add. Returns the
    // string matched at its end, or c if the hot loop is to match the rest.
    std::uint32_t skipRun(std::uint32_t c)
    {
        std::size_t left = std::size_t(runEnd(p, end, c) - p);
        Run &run = t->runs[c];
        if (run.generation != generation)
            run = Run{generation, 1, literalId(c), -1};
        auto grow = [&](std::uint32_t slot) {
            run.top = slot;
            ++run.length;
            if (run.chain >= 0)
                t->chains[run.chain].ids[run.length] = std::uint16_t(slot);
        };
        std::uint32_t slot, tag;
        while (lookup(*t, run.top, c, &slot, &tag))
            grow(slot);
        while (1 + left > run.length) {
            if (n >= kPackAt)
                pack();
            p += run.length;
            left -= run.length;
            const unsigned before = generation;
            emitAndEnter(run.top, slot, tag);
            if (generation != before)
                run = Run{generation, 1, literalId(c), -1};
            else if (slot != kNone)
                grow(slot);
            lookup(*t, run.top, c, &slot, &tag); // not there: run is up to date
        }
        // Not worth reading a chain in for a short end: the hot loop
        // matches it, hitting all the way.
        if (left < kLongRun || (run.chain < 0 && left * 4 < run.length))
            return literalId(c);
        if (run.chain < 0) {
            // Take over the chain used longest ago and read it in.
            Chain &chain = t->chains[nextChain];
            for (Run &other : t->runs) {
                if (other.chain == nextChain)
                    other.chain = -1;
            }
            run.chain = nextChain;
            nextChain = (nextChain + 1) % kChains;
            chain.ids[1] = std::uint16_t(literalId(c));
            for (std::uint32_t k = 1; k < run.length; ++k) {
                lookup(*t, chain.ids[k], c, &slot, &tag);
                chain.ids[k + 1] = std::uint16_t(slot);
            }
        }
        p += left;
        return t->chains[run.chain].ids[1 + left];
    }
    // One byte, any case. Returns whether it went on through a run.
    bool step()
    {
        const std::uint32_t c = *p++;
        std::uint32_t slot, tag;
        if (lookup(*t, word, c, &slot, &tag)) {
            word = slot;
            return false;
        }
        emitAndEnter(word, slot, tag);
        word = literalId(c);
        if (end - p < 8 || load64(p) != c * kEveryByte)
            return false;
        word = skipRun(c);
        return true;
    }
};

// Per byte, for the lockstep loop: its part of the home slot, and above it
// its tag at the home slot, in one load.
constexpr std::array<std::uint32_t, 256> kByteParts = [] {
    std::array<std::uint32_t, 256> a{};
    for (std::uint32_t b = 0; b < 256; ++b)
        a[b] = kSpread[b] | tagOf(b, 0) << 16;
    return a;
}();

// Given x = tag ^ want, 0 on a hit: a hit sets *next to h, a miss *slot,
// and *n counts a miss. With conditional moves: the compiler would branch,
// and a branch on hit or miss is wrong about once per code.
inline void choose(std::uint64_t x, std::uint64_t h, std::uint64_t *next, std::uint64_t *slot, std::uint64_t *n)
{
#if defined(__x86_64__) && defined(__GNUC__)
    asm("cmp $1, %[x]\n\t" // carry on a hit
        "cmovc %[h], %[next]\n\t"
        "cmovnc %[h], %[slot]\n\t"
        "sbb $-1, %[n]" // n + 1 - carry
        : [next] "+r"(*next), [slot] "+r"(*slot), [n] "+r"(*n)
        : [x] "r"(x), [h] "r"(h)
        : "cc");
#else
    const std::uint64_t keep = std::uint64_t(x != 0) - 1; // all ones on a hit
    *next = (h & keep) | (*next & ~keep);
    *slot = (h & ~keep) | (*slot & keep);
    *n += 1 + keep;
#endif
}

// The hot loop for L strips at once, `count` bytes of each, none of them
// to the end of a piece or beyond the table filling. One strip's bytes
// depend on each other (a miss or a hit decides the next lookup) but the
// strips do not, so without branches on hit or miss the strips' lookups
// overlap instead of waiting for one guess at a time to be undone.
template <int L>
Q_NEVER_INLINE void lockstep(StripCoder *const *coders, std::ptrdiff_t count)
{
    const quint8 *p[L];
    Tables *t[L];
    std::uint64_t word[L];
    std::uint64_t n[L];
    std::uint64_t toFree[L]; // freeEnt - n, which both misses and hits keep
    for (int i = 0; i < L; ++i) {
        const Hot &hot = coders[i]->hot;
        p[i] = hot.p;
        t[i] = coders[i]->t;
        word[i] = hot.word;
        n[i] = hot.n;
        toFree[i] = hot.freeEnt - hot.n;
    }
    for (std::ptrdiff_t j = 0; j < count; ++j) {
#pragma GCC unroll 4
        for (int i = 0; i < L; ++i) {
            Tables &ti = *t[i];
            const std::uint32_t c = p[i][j];
            const std::uint32_t parts = kByteParts[c];
            const std::uint64_t w = word[i];
            std::uint64_t h = (w * 9 + parts) & kSlotMask;
            std::uint32_t want = parts >> 16;
            std::uint32_t tag = ti.tags[h];
            std::uint32_t x = tag ^ want;
            // Neither the string nor empty (0): both factors are 16 bits,
            // so the product is 0 only when one is. One branch, and a rare
            // one; two tests would make the compiler branch on the hit.
            if (x * tag != 0) [[unlikely]] {
                // The home slot holds another string.
                std::uint32_t distance = 0;
                do {
                    h = (h + 1) & kSlotMask;
                    tag = ti.tags[h];
                    ++want;
                } while (tag != want && tag != kEmptyTag && ++distance < kMaxDistance);
                if (tag != want && tag != kEmptyTag)
                    h = kNone;
                x = tag ^ want;
            }
            // A hit goes on from the slot, a miss from the byte and enters
            // the string at the slot. A hit's stores go to the unused slot.
            std::uint64_t next = literalId(c);
            std::uint64_t slot = kNone;
            const std::uint64_t waiting = n[i];
            choose(x, h, &next, &slot, &n[i]);
            ti.tags[slot] = std::uint16_t(want);
            ti.codes[slot] = std::uint16_t(waiting + toFree[i]);
            ti.waiting[waiting] = std::uint16_t(w);
            word[i] = next;
        }
    }
    for (int i = 0; i < L; ++i) {
        coders[i]->hot = Hot{p[i] + count, std::uint32_t(word[i]), unsigned(n[i]), unsigned(n[i] + toFree[i])};
    }
}

// Shorter pieces of the hot loop are not worth waiting for the others.
constexpr std::ptrdiff_t kLockstepMin = 64;

} // namespace

void lzwEncode(const quint8 *data, std::size_t size, std::vector<quint8> *out)
{
    StripCoder coder;
    coder.begin(laneOf(0), data, size, out);
    while (coder.toHotLoop()) {
        advance(*coder.t, &coder.hot, coder.stop);
        coder.fromHotLoop();
    }
    coder.finish();
}

void lzwEncodeStrips(const LzwStrip *strips, std::size_t count)
{
    StripCoder coders[kLanes];
    std::size_t next = 0;
    // Starts strips on a lane until one needs the hot loop; false when none is left.
    auto take = [&](int lane) {
        StripCoder &coder = coders[lane];
        while (next < count) {
            const LzwStrip &strip = strips[next++];
            coder.begin(laneOf(lane), strip.data, strip.size, strip.out);
            if (coder.toHotLoop())
                return true;
            coder.finish();
        }
        return false;
    };
    // The lanes with a strip in the hot loop, first to last.
    StripCoder *live[kLanes];
    int lanes[kLanes];
    int alive = 0;
    for (int lane = 0; lane < kLanes && take(lane); ++lane) {
        lanes[alive] = lane;
        live[alive++] = &coders[lane];
    }
    // Takes a lane's piece back; false once the lane has no strip left.
    auto settle = [&](int k) {
        StripCoder &coder = *live[k];
        coder.fromHotLoop();
        if (coder.toHotLoop())
            return true;
        coder.finish();
        if (take(lanes[k]))
            return true;
        --alive;
        live[k] = live[alive];
        lanes[k] = lanes[alive];
        return false;
    };
    while (alive > 0) {
        // Short pieces, and the strips left at the end, go on alone.
        for (int k = 0; k < alive;) {
            StripCoder &coder = *live[k];
            if (alive == kLanes && coder.hotLeft() >= kLockstepMin) {
                ++k;
                continue;
            }
            advance(*coder.t, &coder.hot, coder.stop);
            settle(k);
        }
        if (alive < kLanes)
            continue;
        std::ptrdiff_t piece = live[0]->hotLeft();
        for (int k = 1; k < alive; ++k)
            piece = std::min(piece, live[k]->hotLeft());
        lockstep<kLanes>(live, piece);
        for (int k = 0; k < alive;) {
            const StripCoder &coder = *live[k];
            if ((coder.hot.p != coder.stop && coder.hot.freeEnt != kFull) || settle(k))
                ++k;
        }
    }
}

} // namespace quillon::image
