#include "form/Boxes.h"

namespace quendrel {

std::string DefaultTitle(std::string_view programFileName)
{
    const std::string_view stem = programFileName.substr(0, programFileName.find('.'));
    std::string title(stem);
    // The first character whole, however many bytes it takes in UTF-8.
    std::size_t first = title.empty() ? 0 : 1;
    while (first < title.size() && (static_cast<unsigned char>(title[first]) & 0xC0u) == 0x80u)
        ++first;
    for (std::size_t i = first; i < title.size(); ++i)
        if (title[i] >= 'A' && title[i] <= 'Z')
            title[i] = static_cast<char>(title[i] - 'A' + 'a');
    return title;
}

std::string WithFullStop(std::string text)
{
    // Every byte of a character beyond ASCII is 0x80 or more in UTF-8, and
    // every such character sorts after ".": the last byte decides.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

} // namespace quendrel
