#pragma once

#include <QString>
#include <QCoroTask>

namespace calvane {

// Human-readable size: "512 B", "2 KB", "1.5 MB", "1.0 GB" (binary units, decided on the byte count).
QString formatFileSize(qint64 bytes);

// Completes after `ms` milliseconds on the event loop.
QCoro::Task<> delayMillis(int ms);

// A random version-4 UUID as 32 lower-case hexadecimal digits without dashes.
QString compactUuid();

}  // namespace calvane
