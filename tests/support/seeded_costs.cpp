#include "support/seeded_backend.h"
#include "support/seeded_util.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>

// The X spend estimates per month and the sign-in sessions of the workspace:
// other devices laid out around the seeded moment, beside the caller's own.

namespace fake {

namespace {

using M = QRegularExpressionMatch;

constexpr double postPrice = 0.015;
constexpr double linkPrice = 0.20;

struct OtherSession {
    json record;
    bool ended() const { return !record["ended_at"].is_null(); }
};

struct CostsData {
    QDate firstMonth;  // the oldest month with spend
    QDate lastMonth;   // the month of the seeded moment
    std::vector<OtherSession> sessions;
    // When the caller's own session was first listed, by session id.
    std::map<QString, Instant> firstSeen;
};

QDate monthOf(const Request &request) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    const M m = pattern.match(request.queryValue(QStringLiteral("month")));
    const QDate month = m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), 1) : QDate();
    if (!month.isValid())
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("month must be written as YYYY-MM.")};
    return month;
}

double cents3(double amount) { return std::round(amount * 1000) / 1000; }

// The month's report: each client with an X account, its posts and link
// posts varying by month. One month in the middle had no spend at all.
json reportFor(SeededBackend &backend, const CostsData &data, const QDate &month) {
    json report = json::object();
    json clients = json::array();
    double total = 0;
    const int index = (month.year() - data.firstMonth.year()) * 12 + month.month() - data.firstMonth.month();
    const bool quiet = month == data.firstMonth.addMonths(1);
    if (month >= data.firstMonth && month <= data.lastMonth && !quiet) {
        int clientNo = 0;
        for (const json &client : backend.clientRecords()) {
            ++clientNo;
            if (client.value("archived", false))
                continue;
            const QString clientId = text(client["id"]);
            json accounts = json::array();
            double clientTotal = 0;
            int accountNo = 0;
            for (const json &account : backend.accountRecords()) {
                if (text(account["client_id"]) != clientId || account["platform"] != "x")
                    continue;
                ++accountNo;
                const int posts = 6 + (index * 7 + clientNo * 5 + accountNo * 3) % 23;
                const int links = (index + clientNo) % 4;
                const double amount = cents3((posts - links) * postPrice + links * linkPrice);
                accounts.push_back(json{{"handle", account["handle"]}, {"requests", posts}, {"total_usd", amount}});
                clientTotal += amount;
            }
            if (accounts.empty())
                continue;
            clientTotal = cents3(clientTotal);
            clients.push_back(json{{"client_id", str(clientId)},
                                   {"name", client["name"]},
                                   {"total_usd", clientTotal},
                                   {"accounts", accounts}});
            total += clientTotal;
        }
    }
    report["month"] = month.toString(QStringLiteral("yyyy-MM")).toStdString();
    report["total_usd"] = cents3(total);
    report["clients"] = clients;
    return report;
}

QByteArray csvText(const QString &value) {
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')))
        return value.toUtf8();
    QString quoted = value;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

QByteArray costsCsv(const json &clients) {
    QByteArray csv = "client_id,client,handle,requests,total_usd\n";
    for (const json &c : clients)
        for (const json &a : c["accounts"])
            csv += csvText(text(c["client_id"])) + ',' + csvText(text(c["name"])) + ",@" + csvText(text(a["handle"])) +
                   ',' + QByteArray::number(a["requests"].get<int>()) + ',' +
                   QByteArray::number(a["total_usd"].get<double>(), 'f', 3) + '\n';
    return csv;
}

// A small single-page PDF naming the month and each client's total.
QByteArray costsPdf(const QDate &month, const json &clients) {
    QByteArray body =
        "BT /F1 14 Tf 56 790 Td (X API costs " + month.toString(QStringLiteral("yyyy-MM")).toLatin1() + ") Tj";
    for (const json &c : clients) {
        QByteArray line = text(c["name"]).toLatin1() + "  $" + QByteArray::number(c["total_usd"].get<double>(), 'f', 2);
        line.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
        body += " 0 -18 Td (" + line + ") Tj";
    }
    body += " ET";
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(body.size()) + " >>\nstream\n" + body + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray table;
    int number = 0;
    for (const QByteArray &object : objects) {
        table += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(++number) + " 0 obj\n" + object + "\nendobj\n";
    }
    const qsizetype start = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(number + 1) + "\n0000000000 65535 f \n" + table;
    pdf += "trailer\n<< /Size " + QByteArray::number(number + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(start) + "\n%%EOF\n";
    return pdf;
}

void seedSessions(CostsData &data, Instant now) {
    struct Seed {
        const char *device;
        const char *platform;
        const char *ip;
        int startedHoursAgo;
        int endedHoursAgo;  // 0: still open
        const char *reason;
    };
    static const Seed seeds[] = {
        {"Studio iMac", "macos", "10.0.4.21", 30, 0, nullptr},
        {"", "ios", "172.20.1.8", 52, 0, nullptr},
        {"Robin's iPad", "ipados", "10.0.4.37", 75, 70, "signed_out"},
        {"MacBook Air", "macos", "192.168.1.14", 120, 96, "revoked"},
        {"", "android", "172.20.3.2", 200, 190, "expired"},
        {"Front desk Mac", "macos", "10.0.4.9", 260, 250, nullptr},
        {"Robin's iPhone", "ios", "172.20.1.8", 300, 280, "signed_out"},
        {"Lobby iMac", "macos", "10.0.4.40", 340, 330, "expired"},
        {"Old MacBook", "macos", "192.168.1.3", 400, 380, "revoked"},
        {"Pixel 7", "android", "172.20.3.9", 450, 440, "expired"},
        {"Guest Mac", "macos", "10.0.5.2", 500, 490, "signed_out"},
        {"Loaner iPad", "ipados", "10.0.5.3", 560, 550, "expired"},
        {"Kiosk", "macos", "10.0.5.4", 620, 610, "expired"},
    };
    int n = 0;
    for (const Seed &s : seeds) {
        json record = json::object();
        record["id"] = "dev-" + std::to_string(++n);
        record["started_at"] = iso(now.plusSeconds(-qint64(s.startedHoursAgo) * 3600));
        record["ended_at"] =
            s.endedHoursAgo ? json(iso(now.plusSeconds(-qint64(s.endedHoursAgo) * 3600))) : json(nullptr);
        if (s.reason)
            record["end_reason"] = s.reason;
        record["device"] = s.device;
        record["platform"] = s.platform;
        record["ip"] = s.ip;
        data.sessions.push_back(OtherSession{record});
    }
}

}  // namespace

void installCostsRoutes(SeededBackend &backend) {
    auto data = std::make_shared<CostsData>();
    const QDate seeded = backend.seededAt().toDateTime().toLocalTime().date();
    data->lastMonth = QDate(seeded.year(), seeded.month(), 1);
    // Spend from October 2025 (or fourteen months back, when that is earlier) up to the seeded month.
    data->firstMonth = std::min(QDate(2025, 10, 1), data->lastMonth.addMonths(-14));
    seedSessions(*data, backend.seededAt());

    backend.route("GET", "/api/reports/costs", true, [data, &backend](const Request &r, const M &) {
        backend.requireStaff(r);
        return Response::ofJson(200, reportFor(backend, *data, monthOf(r)));
    });
    backend.route("GET", "/api/reports/costs\\.(csv|pdf)", true, [data, &backend](const Request &r, const M &m) {
        backend.requireStaff(r);
        const QDate month = monthOf(r);
        json clients = reportFor(backend, *data, month)["clients"];
        if (r.hasQuery(QStringLiteral("client_id"))) {
            const QString only = r.queryValue(QStringLiteral("client_id"));
            json kept = json::array();
            for (const json &c : clients)
                if (text(c["client_id"]) == only)
                    kept.push_back(c);
            clients = kept;
        }
        if (m.captured(1) == QLatin1String("csv"))
            return Response::ofText(200, costsCsv(clients), "text/csv; charset=utf-8");
        return Response::ofText(200, costsPdf(month, clients), "application/pdf");
    });

    backend.route("GET", "/api/auth/sessions", true, [data, &backend](const Request &r, const M &) {
        backend.requireStaff(r);
        const QString own = backend.sessionId(r);
        auto seen = data->firstSeen.try_emplace(own, Instant::now()).first;
        json list = json::array();
        list.push_back(json{{"id", str(own)},
                            {"started_at", iso(seen->second)},
                            {"ended_at", nullptr},
                            {"device", "macOS app"},
                            {"platform", "macos"},
                            {"ip", "127.0.0.1"}});
        // Open sessions first, then the ended ones, newest first.
        for (const bool ended : {false, true})
            for (const OtherSession &s : data->sessions)
                if (s.ended() == ended)
                    list.push_back(s.record);
        return Response::ofJson(200, list);
    });
    backend.route("DELETE", "/api/auth/sessions/([^/]+)", true, [data, &backend](const Request &r, const M &m) {
        backend.requireStaff(r);
        const QString id = m.captured(1);
        if (id == backend.sessionId(r))
            throw HttpError{400, QStringLiteral("own_session"),
                            QStringLiteral("Sign out to end this device's session.")};
        for (auto it = data->sessions.begin(); it != data->sessions.end(); ++it) {
            if (text(it->record["id"]) != id)
                continue;
            if (it->ended())
                throw HttpError{409, QStringLiteral("already_ended"),
                                QStringLiteral("This session has already ended.")};
            OtherSession ended = *it;
            ended.record["ended_at"] = iso(Instant::now());
            ended.record["end_reason"] = "revoked";
            data->sessions.erase(it);
            // Newest ended first.
            auto at = std::find_if(data->sessions.begin(), data->sessions.end(),
                                   [](const OtherSession &s) { return s.ended(); });
            data->sessions.insert(at, ended);
            return Response::empty(204);
        }
        throw HttpError{404, QStringLiteral("not_found"), QStringLiteral("No such session.")};
    });
}

}  // namespace fake
