#include "platform/net.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace tphcq {
namespace {

// Runs one GET to its end; sink takes each piece of the body and returns
// false to give up.
HttpOutcome transfer(const std::string& url, const NetLimits& limits, const CancelFlag* cancel,
                     TransferProgress* progress, const std::function<bool(const QByteArray&)>& sink)
{
    HttpOutcome outcome;
    const QUrl qurl(QString::fromStdString(url));
    if (!qurl.isValid() || (qurl.scheme() != QLatin1String("http") && qurl.scheme() != QLatin1String("https"))) {
        outcome.error = "bad address " + url;
        return outcome;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(qurl);
    request.setTransferTimeout(limits.idleTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    std::int64_t received = 0;
    bool sinkFailed = false;
    bool tooLarge = false;
    auto abortWith = [&](bool& flag) {
        flag = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            if (length.toLongLong() > limits.maxBytes) abortWith(tooLarge);
            else if (progress) progress->total = length.toLongLong();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        const QByteArray piece = reply->readAll();
        received += piece.size();
        if (received > limits.maxBytes) {
            abortWith(tooLarge);
            return;
        }
        if (progress) progress->done = received;
        if (!sink(piece)) abortWith(sinkFailed);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer watch;
    if (cancel) {
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (cancel->load()) reply->abort();
        });
        watch.start(50);
    }
    if (!reply->isFinished()) loop.exec();
    watch.stop();

    outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge) {
        outcome.error = "the answer is larger than " + std::to_string(limits.maxBytes) + " bytes";
    } else if (sinkFailed) {
        outcome.error = "the file could not be written";
    } else if (cancel && cancel->load()) {
        outcome.error = "cancelled";
    } else if (reply->error() != QNetworkReply::NoError) {
        outcome.error = reply->errorString().toStdString();
    } else if (outcome.status != 200) {
        outcome.error = "HTTP status " + std::to_string(outcome.status);
    } else {
        // What arrived after the last readyRead.
        const QByteArray rest = reply->readAll();
        received += rest.size();
        if (received > limits.maxBytes) {
            outcome.error = "the answer is larger than " + std::to_string(limits.maxBytes) + " bytes";
        } else if (!rest.isEmpty() && !sink(rest)) {
            outcome.error = "the file could not be written";
        } else {
            if (progress) progress->done = received;
            outcome.ok = true;
        }
    }
    delete reply;
    return outcome;
}

}  // namespace

HttpOutcome httpGet(const std::string& url, const NetLimits& limits, const CancelFlag* cancel)
{
    std::string body;
    HttpOutcome outcome = transfer(url, limits, cancel, nullptr, [&body](const QByteArray& piece) {
        body.append(piece.constData(), static_cast<std::size_t>(piece.size()));
        return true;
    });
    if (outcome.ok) outcome.body = std::move(body);
    return outcome;
}

HttpOutcome downloadToFile(const std::string& url, const std::string& path, const NetLimits& limits,
                           TransferProgress* progress, const CancelFlag* cancel)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        HttpOutcome outcome;
        outcome.error = "cannot write " + path;
        return outcome;
    }
    HttpOutcome outcome = transfer(url, limits, cancel, progress, [&file](const QByteArray& piece) {
        return file.write(piece) == piece.size();
    });
    if (outcome.ok && !file.flush()) {
        outcome.ok = false;
        outcome.error = "cannot write " + path;
    }
    file.close();
    if (!outcome.ok) file.remove();
    return outcome;
}

}  // namespace tphcq
