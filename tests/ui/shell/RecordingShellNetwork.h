#pragma once

#include <QHash>
#include <QStringList>

#include <stdexcept>

#include "ui/shell/ShellNetwork.h"

namespace calvane::test {

// Records the shell's network calls by short name, in order, and throws for those given a failure.
class RecordingShellNetwork final : public ShellNetwork {
 public:
  QStringList calls;
  // Short name -> the error's text.
  QHash<QString, QString> failures;

  QCoro::Task<> initNetworkState() override { return step(QStringLiteral("network")); }
  QCoro::Task<> startServerFromSettings() override { return step(QStringLiteral("server")); }
  QCoro::Task<> restartServerFromSettings() override { return step(QStringLiteral("restart server")); }
  QCoro::Task<> smartScanLight() override { return step(QStringLiteral("scan")); }
  QCoro::Task<> restartDiscovery() override { return step(QStringLiteral("restart")); }
  QCoro::Task<> quickScan() override { return step(QStringLiteral("quick")); }
  QCoro::Task<> announceExit() override { return step(QStringLiteral("announce")); }

 private:
  QCoro::Task<> step(QString name) {
    calls << name;
    if (const auto failure = failures.find(name); failure != failures.end()) {
      throw std::runtime_error(failure.value().toStdString());
    }
    co_return;
  }
};

}  // namespace calvane::test
