// Every UI test binary keeps its settings and other standard paths apart from the
// user's, also when it is run by hand outside ctest: the recent-file list a test writes
// must never replace the user's own.

#include <QStandardPaths>
#include <QtGlobal>

namespace {

void useTestPaths()
{
    QStandardPaths::setTestModeEnabled(true);
}

} // namespace

// Before main, so that no settings are opened before the switch.
Q_CONSTRUCTOR_FUNCTION(useTestPaths)
