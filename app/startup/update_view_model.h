#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace core {
class StateGraph;
}

namespace startup {

// The update screen: forced (no way back) or optional (skippable when a screen lies below),
// the texts that depend on it, and "Update Now", which opens the download link externally.
// Not final: QML wraps creatable types in a class derived from them.
class UpdateViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(UpdateViewModel)
    Q_PROPERTY(bool forced READ forced WRITE setForced NOTIFY changed)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY changed)
    Q_PROPERTY(QString downloadUrl READ downloadUrl WRITE setDownloadUrl NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString messageText READ messageText NOTIFY changed)
    Q_PROPERTY(QString footerText READ footerText NOTIFY changed)
public:
    explicit UpdateViewModel(QObject *parent = nullptr);
    explicit UpdateViewModel(core::StateGraph &graph, QObject *parent = nullptr);

    [[nodiscard]] bool forced() const { return m_forced; }
    void setForced(bool forced);
    [[nodiscard]] QString message() const { return m_message; }
    void setMessage(const QString &message);
    [[nodiscard]] QString downloadUrl() const { return m_downloadUrl; }
    void setDownloadUrl(const QString &downloadUrl);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString messageText() const;
    [[nodiscard]] QString footerText() const;

    // Opens the download link (the text before its first space) when the launcher can.
    Q_INVOKABLE void updateNow();
    // Optional update only: closes the screen and hands true to the screen below.
    Q_INVOKABLE void skip();
    // A request to go back (Escape, the back key): refused while forced; otherwise the screen
    // closes without an answer. Returns whether the screen closed.
    Q_INVOKABLE bool goBack();

    // The link "Update Now" opens for a download URL text: the part before the first space,
    // trimmed, when it is an http or https address; empty otherwise.
    [[nodiscard]] static QUrl downloadLink(const QString &downloadUrl);

signals:
    void changed();

private:
    static QCoro::Task<> open(QPointer<UpdateViewModel> self, QUrl link);

    core::StateGraph &m_graph;
    bool m_forced = false;
    QString m_message;
    QString m_downloadUrl;
};

} // namespace startup
