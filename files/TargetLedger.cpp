/*
 * Maps each file identity to the source last recorded for it; writerOf points into the map, or is
 * null when nothing was recorded.
 */
#include "files/TargetLedger.h"

namespace quendrel {

const std::string* TargetLedger::writerOf(const FileIdentity& identity) const
{
    const auto found = m_written.find(identity);
    return found == m_written.end() ? nullptr : &found->second;
}

void TargetLedger::record(const FileIdentity& identity, const std::string& source)
{
    m_written.insert_or_assign(identity, source);
}

} // namespace quendrel
