#include "ui/screens/qrscan/QrScannerViewModel.h"

#include "core/Worker.h"
#include "l10n/L10n.h"
#include "ui/screens/qrscan/QrDecoder.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QPointer>

namespace tarvex {

struct QrScannerFlows {
    static QCoro::Task<void> decode(QPointer<QrScannerViewModel> self, QImage frame)
    {
        QFuture<QStringList> decoding = runOnWorker([frame] { return decodeQrCodes(frame); });
        const QStringList texts = co_await decoding;
        if (self)
            self->onDecoded(texts);
    }
};

QrScannerViewModel::QrScannerViewModel(QObject* parent)
    : QrScannerViewModel(makeCameraFrameSource(), QrScanMode::Either, parent)
{
}

QrScannerViewModel::QrScannerViewModel(std::unique_ptr<QrFrameSource> source, QrScanMode mode, QObject* parent)
    : QObject(parent), source_(std::move(source)), files_(std::make_unique<ImageFrameSource>()), mode_(mode)
{
    connect(source_.get(), &QrFrameSource::frameReady, this, &QrScannerViewModel::onFrame);
    connect(source_.get(), &QrFrameSource::statusChanged, this, &QrScannerViewModel::changed);
    connect(source_.get(), &QrFrameSource::capabilitiesChanged, this, &QrScannerViewModel::changed);
    connect(files_.get(), &QrFrameSource::frameReady, this, &QrScannerViewModel::onFrame);
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &QrScannerViewModel::changed);
}

QrScannerViewModel::~QrScannerViewModel()
{
    source_->stop();
}

void QrScannerViewModel::setModeValue(int mode)
{
    const QrScanMode m = mode == int(QrScanMode::LoginNonce) ? QrScanMode::LoginNonce : QrScanMode::Either;
    if (m == mode_)
        return;
    mode_ = m;
    Q_EMIT changed();
}

bool QrScannerViewModel::running() const { return source_->status() == QrFrameSource::Status::Running; }

QString QrScannerViewModel::problem() const
{
    auto* l10n = L10n::instance();
    if (!l10n)
        return {};
    switch (source_->status()) {
    case QrFrameSource::Status::NoCamera:
        return l10n->messages().scanQrNoCamera();
    case QrFrameSource::Status::CameraFailed:
        return l10n->messages().scanQrCameraFailed();
    case QrFrameSource::Status::Idle:
    case QrFrameSource::Status::Running:
        break;
    }
    return {};
}

void QrScannerViewModel::start()
{
    handled_ = false;
    files_->start();
    source_->start();
}

void QrScannerViewModel::stop()
{
    source_->stop();
    files_->stop();
}

bool QrScannerViewModel::scanImageFile(const QUrl& file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    QImage image(path);
    if (image.isNull()) {
        Q_EMIT nothingAccepted();
        return false;
    }
    // A picture the user chose is decoded even when a camera frame is out.
    decoding_ = false;
    files_->show(image);
    return true;
}

void QrScannerViewModel::onFrame(const QImage& frame)
{
    if (handled_ || decoding_)
        return;
    decoding_ = true;
    source_->setPaused(true);
    QrScannerFlows::decode(QPointer<QrScannerViewModel>(this), frame);
}

void QrScannerViewModel::onDecoded(const QStringList& texts)
{
    decoding_ = false;
    source_->setPaused(false);
    if (handled_)
        return;
    const auto accepted = firstAccepted(mode_, texts);
    if (!accepted) {
        Q_EMIT nothingAccepted();
        return;
    }
    handled_ = true;
    source_->stop();
    Q_EMIT scanned(*accepted);
}

} // namespace tarvex
