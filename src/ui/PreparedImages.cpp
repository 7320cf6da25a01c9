/*
 * Serves images by name, decoding each file once and keeping the result as a shared future. Both
 * prepare() and requestImage() go through decoding(), so a request joins a decode already begun or
 * starts one itself.
 */
#include "ui/PreparedImages.h"

#include <QMutexLocker>

namespace tarvex {

PreparedImages::PreparedImages(QHash<QString, QString> files)
    : QQuickImageProvider(QQuickImageProvider::Image), files_(std::move(files))
{
}

PreparedImages::~PreparedImages()
{
    // A worker still decoding reads files_: it ends before they go.
    for (const std::shared_future<QImage>& image : std::as_const(decoded_))
        image.wait();
}

std::shared_future<QImage> PreparedImages::decoding(const QString& name)
{
    // Held across lookup and insertion, so two threads asking for one name cannot start two
    // decodes; the decoding itself runs outside the lock.
    QMutexLocker lock(&mutex_);
    auto found = decoded_.constFind(name);
    if (found != decoded_.constEnd())
        return *found;
    const QString file = files_.value(name);
    std::shared_future<QImage> image;
    if (file.isEmpty()) {
        // An unknown name gets a future that is ready with a null image, so get() does not block.
        std::promise<QImage> none;
        none.set_value(QImage());
        image = none.get_future().share();
    } else {
        image = std::async(std::launch::async, [file] { return QImage(file); }).share();
    }
    decoded_.insert(name, image);
    return image;
}

void PreparedImages::prepare(const QString& name) { decoding(name); }

QImage PreparedImages::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    QImage image = decoding(id).get();
    // The aspect ratio is kept: a 200x100 image requested at 50x50 comes out 50x25.
    if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty())
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (size)
        *size = image.size();
    return image;
}

QHash<QString, QString> appImageFiles()
{
    return {{QString::fromLatin1(kAppIconImage), QStringLiteral(":/tarvex/assets/tarvex_icon.png")}};
}

} // namespace tarvex
