#include "data/api/api_client.h"
#include "data/api/api_streams.h"
#include "data/models.h"

#include <QHttpMultiPart>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <algorithm>
#include <stdexcept>

namespace {

const QString pausedMessage = QString::fromUtf8("Upload paused — can't reach your server. It will retry.");

// Hands the file's bytes on unchanged and reports the share handed on so far.
// The running total only grows, so a resend from the start (after a broken
// connection) never moves the progress back.
class ProgressDevice : public QIODevice {
public:
    ProgressDevice(std::unique_ptr<QIODevice> source, qint64 length, std::function<void(double)> onProgress)
        : _source(std::move(source)), _length(length), _onProgress(std::move(onProgress)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return _source->isSequential(); }
    // The part's length. The file's own size where it can tell, so that the
    // request's length always matches what is sent.
    qint64 size() const override { return _source->isSequential() ? _length : _source->size(); }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && _source->seek(pos); }
    qint64 bytesAvailable() const override {
        return QIODevice::bytesAvailable() + (isSequential() ? _source->bytesAvailable() : 0);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 n = _source->read(data, maxSize);
        if (n > 0) {
            _total += n;
            if (_length > 0 && _onProgress)
                _onProgress(std::clamp(double(_total) / double(_length), 0.0, 1.0));
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::unique_ptr<QIODevice> _source;
    qint64 _length;
    std::function<void(double)> _onProgress;
    qint64 _total = 0;
};

// A file name inside the part's quoted header parameter, escaped the way
// forms do it (RFC 7578): a quote or a line break would otherwise end the
// parameter or the header early.
QByteArray quotedFileName(const QString &filename) {
    QByteArray out;
    for (char ch : filename.toUtf8()) {
        switch (ch) {
        case '"':
            out += "%22";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out += ch;
        }
    }
    return '"' + out + '"';
}

}  // namespace

QCoro::Task<MediaItem> ApiClient::upload(std::unique_ptr<QIODevice> stream, QString clientId, QString filename,
                                         qint64 length, QString mime, std::function<void(double)> onProgress) {
    co_await _ensureFreshAccess();

    if (!stream || (!stream->isOpen() && !stream->open(QIODevice::ReadOnly)))
        throw ApiException(0, QStringLiteral("offline"), pausedMessage);

    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=" + quotedFileName(filename));
    part.setRawHeader("Content-Type", mime.toUtf8());
    auto *body = new ProgressDevice(std::move(stream), length, std::move(onProgress));
    body->setParent(multiPart);
    part.setBodyDevice(body);
    multiPart->append(part);

    const QNetworkRequest request =
        _request(uri(QStringLiteral("/api/clients/") + clientId + QStringLiteral("/media")), true);
    QNetworkReply *reply = api_streams::uploadsManager(this)->post(request, multiPart);
    multiPart->setParent(reply);

    Answer answer;
    try {
        answer = co_await _exchange(reply, Limit::none);
    } catch (const NetworkException &) {
        throw ApiException(0, QStringLiteral("offline"), pausedMessage);
    }
    if (answer.status != 201)
        throw _error(answer.status, answer.body);
    const json item = co_await decodeJson(std::move(answer.body));
    if (!item.is_object())
        throw std::invalid_argument("upload: the answer is not a media item");
    co_return MediaItem::fromJson(item);
}
