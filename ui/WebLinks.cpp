/*
 * True only when today's calendar date is strictly later than CutOverDate.
 */
#include "WebLinks.h"

namespace quendrel {

bool IsPastCutOver(QDate today) { return today > CutOverDate; }

} // namespace quendrel
