#pragma once

#include <QCoroTask>
#include <QString>

namespace calvane {

// Lets a started task run on by itself (a button's setting write, a step nobody waits for) and logs
// its failure on `logger` as "<what>: <error>" instead of dropping it silently.
void runDetached(QCoro::Task<> task, QString logger, QString what);

}  // namespace calvane
