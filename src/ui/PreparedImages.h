#pragma once
// Images that a first frame shows, decoded on a worker while the window
// loads instead of on the GUI thread while it builds the page. QML asks for
// them as "image://prepared/<name>"; a name that was not prepared ahead is
// decoded when it is asked for.

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>
#include <QString>

#include <future>

namespace tarvex {

class PreparedImages : public QQuickImageProvider {
public:
    static constexpr const char* kProviderId = "prepared";

    // `files`: each image's name and the file (a resource path) it is read from.
    explicit PreparedImages(QHash<QString, QString> files);
    ~PreparedImages() override;

    // Starts decoding the image of `name` on a worker; a second call does nothing.
    void prepare(const QString& name);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::shared_future<QImage> decoding(const QString& name);

    const QHash<QString, QString> files_;
    QMutex mutex_;
    QHash<QString, std::shared_future<QImage>> decoded_;
};

// The application icon that the sign-in screen shows.
inline constexpr const char* kAppIconImage = "appIcon";
QHash<QString, QString> appImageFiles();

} // namespace tarvex
