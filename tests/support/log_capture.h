#pragma once

#include "app/core/log_sink.h"

#include <QStringList>
#include <memory>

namespace testsupport {

// Collects every log line while alive, then silences the log again.
class LogCapture final {
public:
    LogCapture()
    {
        setLogSink([lines = m_lines](const QString &line) { lines->append(line); });
    }
    ~LogCapture() { setLogSink(discardingLogSink()); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    [[nodiscard]] const QStringList &lines() const { return *m_lines; }

private:
    std::shared_ptr<QStringList> m_lines = std::make_shared<QStringList>();
};

} // namespace testsupport
