#pragma once
// The QR scanner's logic: frames from a frame source are decoded on a
// worker thread, one at a time (frames that arrive meanwhile are dropped),
// and the first text the mode accepts is handed back once.

#include "ui/screens/qrscan/QrFrameSource.h"
#include "ui/screens/qrscan/QrScanRules.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tarvex {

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
    Q_PROPERTY(bool torchSupported READ torchSupported NOTIFY changed)
    Q_PROPERTY(bool torchOn READ torchOn NOTIFY changed)
    Q_PROPERTY(bool canSwitchCamera READ canSwitchCamera NOTIFY changed)

public:
    // The camera, or image files on a machine without one.
    explicit QrScannerViewModel(QObject* parent = nullptr);
    // For tests: a given source.
    QrScannerViewModel(std::unique_ptr<QrFrameSource> source, QrScanMode mode, QObject* parent = nullptr);
    ~QrScannerViewModel() override;

    int modeValue() const { return int(mode_); }
    void setModeValue(int mode);
    QrScanMode mode() const { return mode_; }
    bool running() const;
    QString problem() const;
    bool torchSupported() const { return source_->torchSupported(); }
    bool torchOn() const { return source_->torchOn(); }
    bool canSwitchCamera() const { return source_->cameraCount() > 1; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggleTorch() { source_->setTorch(!source_->torchOn()); }
    Q_INVOKABLE void switchCamera() { source_->nextCamera(); }
    Q_INVOKABLE void attachPreview(QObject* videoOutput) { source_->setPreview(videoOutput); }
    // Scans a picture file instead of the camera (a machine without one).
    Q_INVOKABLE bool scanImageFile(const QUrl& file);

    QrFrameSource& source() { return *source_; }

Q_SIGNALS:
    void changed();
    // The first accepted text; emitted once.
    void scanned(const QString& text);
    // A decoded frame held no accepted code (for tests and the image picker).
    void nothingAccepted();

private:
    friend struct QrScannerFlows;
    void onFrame(const QImage& frame);
    void onDecoded(const QStringList& texts);

    std::unique_ptr<QrFrameSource> source_;
    std::unique_ptr<ImageFrameSource> files_; // used when the camera gives nothing
    QrScanMode mode_ = QrScanMode::Either;
    bool handled_ = false;
    bool decoding_ = false;
};

} // namespace tarvex
