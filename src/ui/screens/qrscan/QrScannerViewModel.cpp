/*
 * Runs a scan from the camera or a chosen picture to one accepted text. Pictures are decoded on a
 * worker, and the result returns through onDecoded to accept(), which holds the text until the
 * window may have it. The camera is wanted while started_ is set, handled_ is not and the window
 * is not covered; follow() compares that with cameraOn_ and has to run after a change to any of
 * them. handled_ closes the scan after its first accepted text until start() opens the next.
 */
#include "ui/screens/qrscan/QrScannerViewModel.h"
#include "ui/screens/qrscan/QrScanLog.h"

#include "core/Async.h"
#include "core/Worker.h"
#include "l10n/L10n.h"
#include "lock/LockProvider.h"
#include "platform/AppLifecycle.h"
#include "ui/Messages.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/qrscan/QrDecoder.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QLoggingCategory>
#include <QPointer>

namespace tarvex {

struct QrScannerFlows {
    static QCoro::Task<void> decode(QPointer<QrScannerViewModel> self, QImage frame, bool picture)
    {
        // The worker gets its own copy of the image and never touches the view model, which may be
        // gone by the time the result arrives.
        QFuture<QStringList> decoding = runOnWorker([frame] { return decodeQrCodes(frame); });
        const QStringList texts = co_await decoding;
        if (self)
            self->onDecoded(texts, picture);
    }
};

QrScannerViewModel::QrScannerViewModel(QObject* parent)
    : QrScannerViewModel(makeCameraFrameSource(), QrScanMode::Either, SingletonSlot<LockProvider>::get(),
                         SingletonSlot<AppLifecycle>::get(), parent)
{
}

QrScannerViewModel::QrScannerViewModel(std::unique_ptr<QrFrameSource> source, QrScanMode mode, LockProvider* lock,
                                       AppLifecycle* lifecycle, QObject* parent)
    : QObject(parent), source_(std::move(source)), files_(std::make_unique<ImageFrameSource>()), lock_(lock),
      lifecycle_(lifecycle), mode_(mode)
{
    connect(source_.get(), &QrFrameSource::frameReady, this, &QrScannerViewModel::onFrame);
    connect(source_.get(), &QrFrameSource::statusChanged, this, &QrScannerViewModel::changed);
    connect(source_.get(), &QrFrameSource::capabilitiesChanged, this, &QrScannerViewModel::changed);
    // File pictures take a path of their own, so the checks for camera frames do not hold them
    // back.
    connect(files_.get(), &QrFrameSource::frameReady, this, &QrScannerViewModel::onPicture);
    if (lock_)
        connect(lock_, &LockProvider::changed, this, &QrScannerViewModel::follow);
    if (lifecycle_)
        connect(lifecycle_, &AppLifecycle::stateChanged, this, &QrScannerViewModel::follow);
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &QrScannerViewModel::changed);
}

QrScannerViewModel::~QrScannerViewModel()
{
    source_->stop();
}

void QrScannerViewModel::setModeValue(int mode)
{
    // Any number but that of LoginNonce is taken as Either.
    const QrScanMode m = mode == int(QrScanMode::LoginNonce) ? QrScanMode::LoginNonce : QrScanMode::Either;
    if (m == mode_)
        return;
    mode_ = m;
    Q_EMIT changed();
}

bool QrScannerViewModel::running() const { return source_->status() == QrFrameSource::Status::Running; }

QString QrScannerViewModel::pictureNote() const
{
    return pictureHeldNoCode_ ? currentMessages().scanQrNoCodeInPicture() : QString();
}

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

bool QrScannerViewModel::covered() const
{
    // A lock covers the scanner only when a PIN is set. Where the lock or lifecycle object is
    // absent, its half counts as not covering.
    const bool locked = lock_ && lock_->hasPin() && lock_->locked();
    const bool away = lifecycle_ && lifecycle_->state() != AppLifecycle::State::Resumed;
    return locked || away;
}

void QrScannerViewModel::follow()
{
    const bool wanted = started_ && !handled_ && !covered();
    // cameraOn_ is what was last asked of the source, not its status, so a lock or window change
    // that alters nothing does not restart the camera.
    if (wanted && !cameraOn_) {
        cameraOn_ = true;
        source_->start();
    } else if (!wanted && cameraOn_) {
        cameraOn_ = false;
        source_->stop();
    }
    if (held_ && started_ && !covered()) {
        // Copied and cleared before the signal, because a receiver may call start() or stop(),
        // which reset held_, and the text must go out only once.
        const QString text = *held_;
        held_.reset();
        Q_EMIT scanned(text);
    }
}

void QrScannerViewModel::start()
{
    // Has to be cleared before follow(), which would otherwise leave the camera off.
    handled_ = false;
    held_.reset();
    started_ = true;
    files_->start();
    follow();
}

void QrScannerViewModel::stop()
{
    // A decode that finishes while stopped can still reach accept(); follow() then keeps its text
    // back, and the next start() discards it.
    started_ = false;
    held_.reset();
    follow();
    files_->stop();
}

bool QrScannerViewModel::scanImageFile(const QUrl& file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (pictureHeldNoCode_) {
        pictureHeldNoCode_ = false;
        Q_EMIT changed();
    }
    QImage image(path);
    if (image.isNull()) {
        pictureRejected();
        return false;
    }
    // True says that the picture could be read; whether it holds a code is only known once the
    // decoding is done.
    files_->show(image);
    return true;
}

void QrScannerViewModel::onFrame(const QImage& frame)
{
    // Frames still queued from a camera that was just stopped are dropped.
    if (handled_ || decoding_ || !cameraOn_ || covered())
        return;
    decoding_ = true;
    source_->setPaused(true);
    detach(QrScannerFlows::decode(QPointer<QrScannerViewModel>(this), frame, false), lcQrScan, "frame decoding");
}

void QrScannerViewModel::onPicture(const QImage& picture)
{
    // A picture the user chose is decoded even when a camera frame is out.
    if (handled_)
        return;
    detach(QrScannerFlows::decode(QPointer<QrScannerViewModel>(this), picture, true), lcQrScan, "picture decoding");
}

void QrScannerViewModel::onDecoded(const QStringList& texts, bool picture)
{
    // Only a camera frame set decoding_ and the pause. Clearing them for a picture would admit a
    // second frame while the first is still being decoded.
    if (!picture) {
        decoding_ = false;
        source_->setPaused(false);
    }
    // A camera frame and a picture can be decoded at the same time; the first accepted text wins
    // and the later result is dropped.
    if (handled_)
        return;
    // The mode is read now, so a change made during the decoding already applies.
    const auto accepted = firstAccepted(mode_, texts);
    if (!accepted) {
        if (picture)
            pictureRejected();
        else
            Q_EMIT nothingAccepted();
        return;
    }
    accept(*accepted);
}

void QrScannerViewModel::pictureRejected()
{
    // The camera's frames without a code pass in silence; a picture the
    // user chose says that it held none, on the screen, until the next one.
    pictureHeldNoCode_ = true;
    Q_EMIT changed();
    Q_EMIT nothingAccepted();
}

void QrScannerViewModel::accept(const QString& text)
{
    handled_ = true;
    // Decoded from a frame taken before the lock came or the window went:
    // it is handed back once the window is usable again.
    held_ = text;
    // With handled_ set this turns the camera off and, if the window is not covered, emits the
    // text at once.
    follow();
}

} // namespace tarvex

#include "moc_QrScannerViewModel.cpp"
