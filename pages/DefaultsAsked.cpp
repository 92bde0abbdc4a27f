// Which confirmations of "Set to Defaults" answer a request of ours.
#include "DefaultsAsked.h"

namespace Pages {

namespace {

bool IsGroup(int group) {
    return group >= dgRadio && group <= dgSegments;
}

} // namespace

void TDefaultsAsked::Asked(TDefaultsGroup group) {
    if (IsGroup(group))
        m_asked.set(size_t(group));
}

bool TDefaultsAsked::Confirmed(int group) {
    if (!IsGroup(group) || !m_asked.test(size_t(group)))
        return false;
    m_asked.reset(size_t(group));
    return true;
}

bool TDefaultsAsked::LoadAfterConfirmation(int group) {
    return IsGroup(group) && group != dgAntennaData;
}

} // namespace Pages
