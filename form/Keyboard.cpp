/*
 * Finds where keyboard focus goes next: which control kinds take Tab, the next such row in a table
 * that can take focus, wrapping past either end, and the next page index.
 */
#include "form/Keyboard.h"

namespace quendrel {

bool IsTabStop(Kind kind)
{
    switch (kind) {
    case Kind::TListBox:
    case Kind::TEdit:
    case Kind::TMemo:
    case Kind::TPageControl:
        return true;
    default:
        return false;
    }
}

const ControlRow* NextTabStop(std::span<const ControlRow> rows, std::string_view current, bool forward,
                              const std::function<bool(const ControlRow&)>& canFocus)
{
    const auto count = static_cast<std::ptrdiff_t>(rows.size());
    if (count == 0)
        return nullptr;
    // Where several tab stops bear current's name, the last one wins.
    std::ptrdiff_t at = -1;
    for (std::ptrdiff_t i = 0; i < count; ++i)
        if (IsTabStop(rows[static_cast<std::size_t>(i)].kind) && current == rows[static_cast<std::size_t>(i)].name)
            at = i;
    // From no tab stop, start just outside the table, so that the first
    // step lands on its first (or last) row.
    if (at < 0)
        at = forward ? count - 1 : 0;
    // Up to count steps, so the current row itself is tried last; null when no tab stop can take
    // focus.
    for (std::ptrdiff_t step = 1; step <= count; ++step) {
        // Adding count again keeps i in range going backward: at 0, count 5, one step back gives
        // ((-1 % 5) + 5) % 5 = 4.
        const std::ptrdiff_t i = ((at + (forward ? step : -step)) % count + count) % count;
        const ControlRow& row = rows[static_cast<std::size_t>(i)];
        if (IsTabStop(row.kind) && canFocus(row))
            return &row;
    }
    return nullptr;
}

int NextPage(int current, int count, bool forward)
{
    if (count <= 0)
        return -1;
    if (current < 0 || current >= count)
        return forward ? 0 : count - 1;
    // Adding count - 1 steps back without going negative: current 0, count 3 gives 2.
    return (current + (forward ? 1 : count - 1)) % count;
}

} // namespace quendrel
