/*
 * Decides from the calendar date whether the dated web page shows, and reads today's local date.
 */
#include "form/WebLinks.h"

#include <ctime>

namespace quendrel {

bool IsPastCutOver(std::chrono::year_month_day today) { return today > CutOverDate; }

std::chrono::year_month_day LocalToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    return {std::chrono::year(local.tm_year + 1900), std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
            std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

} // namespace quendrel
