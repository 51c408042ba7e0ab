/*
 * Add takes the comments one at a time and keeps the values that parse in three slots, which
 * Points then combines into one region, so Points is called after the last Add.
 */
#include "loading/loop_tags.h"

namespace orvo::loading {

namespace {

// True when `comment` begins with `name` followed by '=', letters in either case.
bool HasName(const char *comment, size_t length, const char *name, size_t &valueAt) {
    size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        if (i >= length) return false;
        char c = comment[i];
        // Only the comment's letter is folded, so the names in Add's table must be upper case.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != name[i]) return false;
    }
    if (i >= length || comment[i] != '=') return false;
    valueAt = i + 1;
    return true;
}

} // namespace

bool ParseFrameCount(const char *digits, size_t length, uint64_t &value) {
    if (length == 0) return false;
    uint64_t result = 0;
    for (size_t i = 0; i < length; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return false;
        const auto digit = static_cast<uint64_t>(digits[i] - '0');
        // Tested before multiplying, as the product would wrap unnoticed: 18446744073709551615
        // passes, one more is refused at its last digit.
        if (result > (UINT64_MAX - digit) / 10) return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

void LoopTags::Add(const char *comment, size_t length) {
    const struct {
        const char *name;
        Value &slot;
    } names[] = {{"LOOPSTART", start_}, {"LOOPLENGTH", length_}, {"LOOPEND", end_}};
    for (const auto &entry : names) {
        size_t valueAt = 0;
        if (!HasName(comment, length, entry.name, valueAt)) continue;
        uint64_t value = 0;
        // A malformed value leaves the slot absent, so a later well-formed tag can still fill it.
        if (!entry.slot.present && ParseFrameCount(comment + valueAt, length - valueAt, value))
            entry.slot = {value, true};
        return;
    }
}

LoopPoints LoopTags::Points(bool framesKnown, uint64_t frames) const {
    if (!start_.present) return {};
    uint64_t end;
    if (length_.present) {
        // A wrapped sum would put the end before the start; 100 with length 50 ends at 150.
        if (length_.value > UINT64_MAX - start_.value) return {};
        end = start_.value + length_.value;
    } else if (end_.present) {
        end = end_.value;
    } else if (framesKnown) {
        end = frames;
    } else {
        return {};
    }
    return {start_.value, end, true};
}

} // namespace orvo::loading
