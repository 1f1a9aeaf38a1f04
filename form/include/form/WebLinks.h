#pragma once

#include <chrono>

namespace quendrel {

// The maker's web site, scheme and host. The host is one reserved for
// examples, so the program never sends anyone to a real third party.
#define QUENDREL_HOME_PAGE "http://www.harvilo.example"
inline constexpr const char* HomePageAddress = QUENDREL_HOME_PAGE;

// Opened in the user's browser by the two home-page buttons.
inline constexpr const char* HomePageLink = QUENDREL_HOME_PAGE "/?input=brimvane";
// Shown on the About page from the day after CutOverDate on.
inline constexpr const char* WebPageAddress = QUENDREL_HOME_PAGE "/pelmora.asp?input=brimvane";
// The status line's first caption: four spaces and the home page.
inline constexpr const char* FirstStatus = "    " QUENDREL_HOME_PAGE;

inline constexpr std::chrono::year_month_day CutOverDate{std::chrono::year(2005), std::chrono::July, std::chrono::day(15)};

// Whether the window opens on the web page: from 16 July 2005 on. Compares
// calendar dates, whatever the user's date settings.
bool IsPastCutOver(std::chrono::year_month_day today);

// Today's date in the local time zone, without the time of day.
std::chrono::year_month_day LocalToday();

} // namespace quendrel
