#pragma once

#include <QObject>

namespace profile {

// App-wide flag: the profile has been loaded once. Auto-connect waits for it; sign-out clears it.
class ProfileReady final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfileReady)
    Q_PROPERTY(bool value READ value NOTIFY changed)
public:
    ProfileReady() = default;

    [[nodiscard]] bool value() const { return m_value; }
    void set(bool value)
    {
        if (value != m_value) {
            m_value = value;
            emit changed(value);
        }
    }

signals:
    void changed(bool value);

private:
    bool m_value = false;
};

} // namespace profile
