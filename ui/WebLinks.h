#pragma once

#include <QDate>
#include <QString>

namespace quendrel {

// The maker's web site, scheme and host. The host is one reserved for
// examples, so the program never sends anyone to a real third party.
inline constexpr char HomePageAddress[] = "http://www.harvilo.example";

// Opened in the user's browser by the two home-page buttons.
inline const QString HomePageLink = QString::fromLatin1(HomePageAddress) + QStringLiteral("/?input=brimvane");
// Shown on the About page from the day after CutOverDate on.
inline const QString WebPageAddress =
    QString::fromLatin1(HomePageAddress) + QStringLiteral("/pelmora.asp?input=brimvane");

inline const QDate CutOverDate{2005, 7, 15};

// Whether the window opens on the web page: from 16 July 2005 on. Compares
// calendar dates, whatever the user's date settings.
bool IsPastCutOver(QDate today);

} // namespace quendrel
