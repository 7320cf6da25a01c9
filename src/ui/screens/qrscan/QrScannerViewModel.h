#pragma once
// The QR scanner's logic: frames from a frame source are decoded on a
// worker thread, one at a time (frames that arrive meanwhile are dropped),
// and the first text the mode accepts is handed back once.
//
// The camera runs only while the window can be used: the PIN lock covering
// it or the window leaving the foreground stops the camera, and it starts
// again once the window is back. A text accepted just before is handed back
// only then.

#include "ui/screens/qrscan/QrFrameSource.h"
#include "ui/screens/qrscan/QrScanRules.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tarvex {

class AppLifecycle;
class LockProvider;

// The scan modes for QML: QrScanMode.LoginNonce, QrScanMode.Either.
namespace QrScanModeQml {
Q_NAMESPACE
QML_NAMED_ELEMENT(QrScanMode)
enum Value {
    LoginNonce = int(tarvex::QrScanMode::LoginNonce),
    Either = int(tarvex::QrScanMode::Either),
};
Q_ENUM_NS(Value)
} // namespace QrScanModeQml

class QrScannerViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int mode READ modeValue WRITE setModeValue NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    // Why no picture arrives (no camera, the camera refused); empty while scanning.
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    // The last picture the user chose held no usable code: said under the
    // problem until another picture is chosen. Empty otherwise.
    Q_PROPERTY(QString pictureNote READ pictureNote NOTIFY changed)
    Q_PROPERTY(bool torchSupported READ torchSupported NOTIFY changed)
    Q_PROPERTY(bool torchOn READ torchOn NOTIFY changed)
    Q_PROPERTY(bool canSwitchCamera READ canSwitchCamera NOTIFY changed)

public:
    // The camera, or image files on a machine without one.
    explicit QrScannerViewModel(QObject* parent = nullptr);
    // For tests: a given source, and the lock and the lifecycle it follows
    // (none: never covered).
    QrScannerViewModel(std::unique_ptr<QrFrameSource> source, QrScanMode mode, LockProvider* lock = nullptr,
                       AppLifecycle* lifecycle = nullptr, QObject* parent = nullptr);
    ~QrScannerViewModel() override;

    int modeValue() const { return int(mode_); }
    void setModeValue(int mode);
    QrScanMode mode() const { return mode_; }
    bool running() const;
    QString problem() const;
    QString pictureNote() const;
    bool torchSupported() const { return source_->torchSupported(); }
    bool torchOn() const { return source_->torchOn(); }
    bool canSwitchCamera() const { return source_->cameraCount() > 1; }
    // The PIN lock covers the window, or the window is not in the foreground.
    bool covered() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggleTorch() { source_->setTorch(!source_->torchOn()); }
    Q_INVOKABLE void switchCamera() { source_->nextCamera(); }
    Q_INVOKABLE void attachPreview(QObject* previewItem) { source_->setPreview(previewItem); }
    // Scans a picture file instead of the camera (a machine without one).
    Q_INVOKABLE bool scanImageFile(const QUrl& file);

    QrFrameSource& source() { return *source_; }

Q_SIGNALS:
    void changed();
    // The first accepted text; emitted once.
    void scanned(const QString& text);
    // A decoded frame held no accepted code (for tests); a chosen picture
    // without one also sets pictureNote.
    void nothingAccepted();

private:
    friend struct QrScannerFlows;
    void onFrame(const QImage& frame);
    void onPicture(const QImage& picture);
    void onDecoded(const QStringList& texts, bool picture);
    void pictureRejected();
    void accept(const QString& text);
    // Starts or stops the camera as the screen, the lock and the window
    // ask, and hands back a held text once the window is usable again.
    void follow();

    std::unique_ptr<QrFrameSource> source_;
    std::unique_ptr<ImageFrameSource> files_; // used when the camera gives nothing
    QPointer<LockProvider> lock_;
    QPointer<AppLifecycle> lifecycle_;
    QrScanMode mode_ = QrScanMode::Either;
    bool started_ = false;  // between start() and stop()
    bool cameraOn_ = false; // the camera source was started and not stopped since
    bool handled_ = false;
    bool decoding_ = false; // a camera frame is being decoded
    bool pictureHeldNoCode_ = false;
    // Accepted while covered: handed back once the window is usable.
    std::optional<QString> held_;
};

} // namespace tarvex
