#pragma once

#include <QString>

namespace tunneld {

// The name of the network interface this helper created, kept in its state folder until the
// interface is gone again. The helper removes an interface only when this names it: an
// interface of the same name that someone else made (an administrator's own tunnel) is never
// touched, not even after a crash.
class InterfaceRecord final {
public:
    explicit InterfaceRecord(QString stateDirectory);

    void remember(const QString &interfaceName) const;
    [[nodiscard]] bool isOurs(const QString &interfaceName) const;
    void forget() const;

private:
    [[nodiscard]] QString path() const;

    QString m_stateDirectory;
};

} // namespace tunneld
