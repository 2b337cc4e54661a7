#include "data/cache/app_db.h"
#include "base/heap.h"
#include "base/logging.h"
#include "data/models.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSet>
#include <QStandardPaths>

#include <sqlite3.h>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace {

enum Table { Entities = 1, Outbox = 2 };

// An entities row a committed write changed: its new columns, or its removal.
struct RowChange {
    QString kind;
    QString id;
    std::optional<QString> clientId;
    std::optional<QString> status;
    std::optional<std::int64_t> sortAt;
    bool removed = false;
    // A post's time on the calendar (see models::postDayTime).
    std::optional<std::int64_t> dayAt = std::nullopt;
};

// A committed outbox row is the user's work that the server has not seen:
// it must survive a power cut, which in WAL needs synchronous FULL (NORMAL
// may lose the last commits). Measured in bench_scale, FULL costs a log sync
// a commit: half a millisecond on a quiet disk, several on a busy one,
// against some microseconds for NORMAL. So the outbox and kv commit FULL,
// while entity rows, copies of what the server holds, commit NORMAL: a lost
// one comes back with the next sync, and a local change that goes with an
// outbox row is written before it, so that row's sync of the log keeps it.
enum class Durability { Normal, Full };

// The code of the failure to open a file written by a newer build (no
// SQLite code is negative).
constexpr int newerSchemaCode = -2;

constexpr const char *kSchema[] = {
    "CREATE TABLE IF NOT EXISTS entities ("
    "kind TEXT NOT NULL, id TEXT NOT NULL, client_id TEXT NULL, sort_at INTEGER NULL, "
    "status TEXT NULL, json TEXT NOT NULL, day_at INTEGER NULL, PRIMARY KEY (kind, id))",
    "CREATE TABLE IF NOT EXISTS outbox ("
    "seq INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, op TEXT NOT NULL, post_id TEXT NOT NULL, "
    "payload TEXT NOT NULL, created_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS kv (key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (key))",
    "CREATE INDEX ix_entities_kind_client_sort ON entities (kind, client_id, sort_at)",
    "CREATE INDEX ix_entities_kind_status_sort ON entities (kind, status, sort_at)",
};

// The watched post lists' own order, one index per direction (ties go by id
// ascending either way), carrying the columns they filter on so that a list
// reads only the rows it shows. Added to existing files when they open.
constexpr const char *kListIndexes[] = {
    "CREATE INDEX IF NOT EXISTS ix_entities_kind_sort_id ON entities (kind, sort_at, id, client_id, status)",
    "CREATE INDEX IF NOT EXISTS ix_entities_kind_sort_desc_id ON entities (kind, sort_at DESC, id, client_id, status)",
    // The calendar's days: counted, and their first posts found, from the
    // index alone.
    "CREATE INDEX IF NOT EXISTS ix_entities_kind_day_id ON entities (kind, day_at, id, client_id, status)",
};

std::optional<std::int64_t> dayMillis(const QString &kind, const json &record) {
    if (kind != QLatin1String("post"))
        return std::nullopt;
    const std::optional<Instant> at = models::postDayTime(record);
    return at ? std::optional<std::int64_t>(at->millis()) : std::nullopt;
}

std::string jsonArray(const QStringList &values) {
    json a = json::array();
    for (const QString &v : values)
        a.push_back(v.toStdString());
    return a.dump();
}

// The process-wide SQLite setting; it must be made before any connection opens.
void setSqliteTempDirectory(const QString &dir) {
    static std::once_flag once;
    std::call_once(once, [&] {
        if (dir.isEmpty())
            return;
        sqlite3_temp_directory = sqlite3_mprintf("%s", QDir::toNativeSeparators(dir).toUtf8().constData());
    });
}

// Completion state of one operation, touched only on the AppDb's thread.
template <class T>
struct Pending {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    bool done = false;
    std::coroutine_handle<> waiter;
};

template <class T>
struct PendingAwaiter {
    std::shared_ptr<Pending<T>> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
    T await_resume() {
        if (state->error)
            std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*state->value);
    }
};

}  // namespace

// Owns the connection, the statement cache and the watched queries; every
// member below runs on the worker thread except post() and the constructor.
class AppDb::Worker {
public:
    using Job = std::function<void(Worker &)>;

    Worker(AppDb *ui, QString path, QString tempDir)
        : _ui(ui), _path(std::move(path)), _tempDir(std::move(tempDir)), _thread([this] { loop(); }) {}

    ~Worker() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _cv.notify_one();
        _thread.join();
    }

    void post(Job job) {
        {
            std::lock_guard lock(_mutex);
            _jobs.push_back(std::move(job));
        }
        _cv.notify_one();
    }

    // Runs `fn` on the AppDb's thread (dropped when the AppDb is gone).
    void toUi(std::function<void()> fn) { QMetaObject::invokeMethod(_ui, std::move(fn), Qt::QueuedConnection); }

    sqlite3 *db() {
        if (_db)
            return _db;
        if (_openError)
            throw DbException(*_openError);
        try {
            open();
        } catch (const DbException &e) {
            closeConnection();
            _openError = e.message();
            throw;
        }
        return _db;
    }

    // A cached prepared statement, reset and unbound when the Stmt goes.
    class Stmt {
    public:
        Stmt(Worker &w, sqlite3_stmt *s) : _w(w), _s(s) {}
        ~Stmt() {
            sqlite3_reset(_s);
            sqlite3_clear_bindings(_s);
        }
        Stmt(const Stmt &) = delete;
        Stmt &operator=(const Stmt &) = delete;

        Stmt &bind(int i, const QString &v) {
            QByteArray u = v.toUtf8();
            check(sqlite3_bind_text(_s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT));
            return *this;
        }
        Stmt &bind(int i, const std::string &v) {
            check(sqlite3_bind_text(_s, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
            return *this;
        }
        Stmt &bind(int i, std::int64_t v) {
            check(sqlite3_bind_int64(_s, i, v));
            return *this;
        }
        Stmt &bind(int i, const std::optional<QString> &v) { return v ? bind(i, *v) : bindNull(i); }
        Stmt &bindNull(int i) {
            check(sqlite3_bind_null(_s, i));
            return *this;
        }
        // True while a row is available.
        bool step() {
            int rc = sqlite3_step(_s);
            if (rc == SQLITE_ROW)
                return true;
            if (rc == SQLITE_DONE)
                return false;
            _w.fail(rc);
        }
        void run() {
            while (step()) {}
        }
        // Ready to bind and run again.
        void reset() { sqlite3_reset(_s); }
        QString text(int col) const {
            auto p = reinterpret_cast<const char *>(sqlite3_column_text(_s, col));
            return QString::fromUtf8(p, sqlite3_column_bytes(_s, col));
        }
        std::int64_t integer(int col) const { return sqlite3_column_int64(_s, col); }
        // The column's UTF-8 text where SQLite holds it, valid until the next step.
        std::string_view view(int col) const {
            auto p = reinterpret_cast<const char *>(sqlite3_column_text(_s, col));
            return p ? std::string_view(p, std::size_t(sqlite3_column_bytes(_s, col))) : std::string_view();
        }
        bool isNull(int col) const { return sqlite3_column_type(_s, col) == SQLITE_NULL; }
        // The column's text as a JSON object; the error names the row by
        // `kind` and the id in column `idCol`.
        json object(int col, const QString &kind, int idCol) const {
            auto p = reinterpret_cast<const char *>(sqlite3_column_text(_s, col));
            json j = json::parse(p ? p : "", p ? p + sqlite3_column_bytes(_s, col) : nullptr, nullptr, false);
            if (!j.is_object())
                throw DbException(QStringLiteral("The cached JSON of %1 %2 is not an object").arg(kind, text(idCol)));
            return j;
        }

    private:
        void check(int rc) {
            if (rc != SQLITE_OK)
                _w.fail(rc);
        }
        Worker &_w;
        sqlite3_stmt *_s;
    };

    Stmt prepare(const std::string &sql) {
        sqlite3 *c = db();
        auto it = _statements.find(sql);
        if (it == _statements.end()) {
            sqlite3_stmt *s = nullptr;
            int rc = sqlite3_prepare_v3(c, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
            if (rc != SQLITE_OK)
                fail(rc);
            it = _statements.emplace(sql, s).first;
        }
        return Stmt(*this, it->second);
    }

    [[noreturn]] void fail(int rc) {
        throw DbException(QString::fromUtf8(_db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc)), rc);
    }

    // The synchronous level of the next commits.
    void durability(Durability level) {
        // Every write comes through here first.
        if (const int cap = AppDb::maxPageCount.load(); cap != _pageCap) {
            exec(QStringLiteral("PRAGMA max_page_count = %1").arg(cap > 0 ? cap : 1073741823).toUtf8().constData());
            _pageCap = cap;
        }
        if (_durability == level)
            return;
        exec(level == Durability::Full ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
        _durability = level;
    }

    // Rows changed by the last statement.
    int changes() { return sqlite3_changes(db()); }

    // Runs `fn` in one write transaction; rolls back when it throws.
    template <class F>
    void transaction(F &&fn) {
        prepare("BEGIN IMMEDIATE").run();
        try {
            fn();
            prepare("COMMIT").run();
        } catch (...) {
            if (!sqlite3_get_autocommit(_db))
                sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // Marks tables written by a committed change; their watches re-run
    // when the current job ends. Entity rows changed this way are not named,
    // so every watch over them re-runs.
    void touched(int tables) {
        _dirty |= tables;
        if (tables & Entities)
            _allRows = true;
    }
    // Entity rows changed by a committed write, named one by one.
    void touchedRows(std::vector<RowChange> rows) {
        _dirty |= Entities;
        _changedRows.insert(_changedRows.end(), std::make_move_iterator(rows.begin()),
                            std::make_move_iterator(rows.end()));
    }

    struct WatchEntry {
        int tables;
        Job run;
        // For a watch over entities only: whether named row changes can
        // alter its result; none re-runs on every change.
        std::function<bool(const std::vector<RowChange> &)> affected;
    };

    void addWatch(quint64 id, int tables, Job run, std::function<bool(const std::vector<RowChange> &)> affected = {}) {
        _watchList.emplace(id, WatchEntry{tables, run, std::move(affected)});
        run(*this);
    }
    void removeWatch(quint64 id) { _watchList.erase(id); }

    void flushWatches() {
        int dirty = std::exchange(_dirty, 0);
        const bool allRows = std::exchange(_allRows, false);
        const std::vector<RowChange> rows = std::exchange(_changedRows, {});
        if (!dirty)
            return;
        for (auto &[id, entry] : _watchList) {
            if (!(entry.tables & dirty))
                continue;
            if (entry.affected && !allRows && !entry.affected(rows))
                continue;
            entry.run(*this);
        }
    }

    AppDb *ui() const { return _ui; }

private:
    void loop() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(_mutex);
                _cv.wait(lock, [this] { return _stopping || !_jobs.empty(); });
                if (_jobs.empty())
                    break;
                job = std::move(_jobs.front());
                _jobs.pop_front();
            }
            job(*this);
        }
        closeConnection();
    }

    void exec(const char *sql) {
        char *err = nullptr;
        int rc = sqlite3_exec(_db, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            QString message = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
            sqlite3_free(err);
            throw DbException(message, rc);
        }
    }

    int userVersion() {
        sqlite3_stmt *s = nullptr;
        int rc = sqlite3_prepare_v2(_db, "PRAGMA user_version", -1, &s, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
        rc = sqlite3_step(s);
        int v = rc == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
        sqlite3_finalize(s);
        if (rc != SQLITE_ROW)
            fail(rc);
        return v;
    }

    void open() {
        setSqliteTempDirectory(_tempDir);
        if (_path.isEmpty())
            throw DbException(QStringLiteral("No application data directory for the cache"));
        QString dir = QFileInfo(_path).absolutePath();
        if (!QDir().mkpath(dir))
            throw DbException(QStringLiteral("Cannot create the cache directory %1").arg(dir));
        try {
            openFile();
        } catch (const DbException &e) {
            if (e.code() != SQLITE_NOTADB && e.code() != SQLITE_CORRUPT && e.code() != newerSchemaCode)
                throw;
            // A file this build cannot read: kept aside, never deleted (its
            // outbox may hold unsent work), and a fresh cache in its place.
            closeConnection();
            const QString aside = keepAside();
            if (aside.isEmpty())
                throw;
            qCWarning(lcData).noquote() << QStringLiteral(
                                               "The cache file could not be used (%1). It was kept as %2, "
                                               "and a new cache was started.")
                                               .arg(e.message(), aside);
            openFile();
            AppDb *ui = _ui;
            const QString reason = e.message();
            toUi([ui, aside, reason] { emit ui->cacheReplaced(aside, reason); });
        }
    }

    // Renames the file (and SQLite's files beside it) to a free name next to
    // it; "" when that fails.
    QString keepAside() {
        const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = _path + QStringLiteral(".damaged-") + stamp;
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = _path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
        if (!QFile::rename(_path, aside))
            return QString();
        for (const char *suffix : {"-wal", "-shm", "-journal"}) {
            const QString side = _path + QLatin1String(suffix);
            if (QFileInfo::exists(side))
                QFile::rename(side, aside + QLatin1String(suffix));
        }
        return aside;
    }

    void openFile() {
        int rc = sqlite3_open_v2(_path.toUtf8().constData(), &_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
        int version = userVersion();
        if (version == 0) {
            // All of the schema and its version in one transaction, so a crash
            // midway leaves a file that is still version 0 and empty.
            exec("BEGIN IMMEDIATE");
            try {
                if (userVersion() == 0) {
                    for (const char *sql : kSchema)
                        exec(sql);
                    for (const char *sql : kListIndexes)
                        exec(sql);
                    exec(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion).toUtf8().constData());
                }
                exec("COMMIT");
            } catch (...) {
                sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        } else if (version != schemaVersion) {
            throw DbException(QStringLiteral("Unsupported cache schema version %1").arg(version),
                              version > schemaVersion ? newerSchemaCode : 0);
        } else {
            // A file made before the list indexes or the posts' day column
            // existed gains them; the schema stays version 1, as its tables
            // and keys are the same and an older build writes it as before.
            addDayColumn();
            for (const char *sql : kListIndexes)
                exec(sql);
        }
        // Only once the file is known to be ours: switching the journal
        // rewrites its header, and a file kept aside must stay as it was.
        // WAL: a commit appends to the log instead of rewriting pages, and
        // reads do not wait for it.
        exec("PRAGMA journal_mode = WAL");
        _durability.reset();
        durability(Durability::Full);
    }

    // The column and every post's value of it, in one transaction.
    void addDayColumn() {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(_db, "SELECT 1 FROM pragma_table_info('entities') WHERE name = 'day_at'", -1, &s,
                               nullptr) != SQLITE_OK)
            fail(sqlite3_errcode(_db));
        const int rc = sqlite3_step(s);
        sqlite3_finalize(s);
        if (rc == SQLITE_ROW)
            return;
        exec("BEGIN IMMEDIATE");
        try {
            exec("ALTER TABLE entities ADD COLUMN day_at INTEGER NULL");
            auto read = prepare("SELECT rowid, json FROM entities WHERE kind = 'post'");
            auto write = prepare("UPDATE entities SET day_at = ? WHERE rowid = ?");
            while (read.step()) {
                const json record = json::parse(read.view(1), nullptr, false);
                const std::optional<std::int64_t> at = dayMillis(QStringLiteral("post"), record);
                if (!at)
                    continue;
                write.bind(1, *at).bind(2, read.integer(0)).run();
                write.reset();
            }
            exec("COMMIT");
        } catch (...) {
            sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void closeConnection() {
        for (auto &[sql, s] : _statements)
            sqlite3_finalize(s);
        _statements.clear();
        if (_db)
            sqlite3_close(_db);
        _db = nullptr;
    }

    AppDb *_ui;
    QString _path;
    QString _tempDir;
    sqlite3 *_db = nullptr;
    std::optional<QString> _openError;
    std::unordered_map<std::string, sqlite3_stmt *> _statements;
    std::map<quint64, WatchEntry> _watchList;
    int _dirty = 0;
    bool _allRows = false;
    std::optional<Durability> _durability;
    int _pageCap = 0;  // the max_page_count applied, 0: the default
    std::vector<RowChange> _changedRows;

    std::mutex _mutex;
    std::condition_variable _cv;
    std::deque<Job> _jobs;
    bool _stopping = false;
    std::thread _thread;  // last: starts once everything above exists
};

namespace {

using Worker = AppDb::Worker;

// Queues `fn` on the worker; its result (or exception) comes back on the
// AppDb's thread after the re-emissions the write caused.
template <class T>
PendingAwaiter<T> submit(Worker &worker, std::function<T(Worker &)> fn) {
    auto state = std::make_shared<Pending<T>>();
    worker.post([state, fn = std::move(fn)](Worker &w) {
        using Value = typename Pending<T>::Value;
        std::optional<Value> value;
        std::exception_ptr error;
        try {
            w.db();
            if constexpr (std::is_void_v<T>) {
                fn(w);
                value.emplace();
            } else {
                value.emplace(fn(w));
            }
        } catch (...) {
            error = std::current_exception();
        }
        w.flushWatches();
        w.toUi([state, value = std::move(value), error]() mutable {
            state->value = std::move(value);
            state->error = error;
            state->done = true;
            if (auto h = std::exchange(state->waiter, {}))
                h.resume();
        });
    });
    return PendingAwaiter<T>{state};
}

QList<json> readKindRows(Worker &w, const QString &kind) {
    auto q = w.prepare("SELECT id, json FROM entities WHERE kind = ?");
    q.bind(1, kind);
    QList<json> out;
    while (q.step())
        out.push_back(q.object(1, kind, 0));
    return out;
}

std::string postListSql(const PostFilter &f, const char *columns) {
    std::string sql = std::string("SELECT ") + columns + " FROM entities WHERE kind = 'post'";
    if (f.clientId)
        sql += " AND client_id = ?";
    if (f.statuses)
        sql += " AND status IN (SELECT value FROM json_each(?))";
    const char *time = f.byDayTime ? "day_at" : "sort_at";
    if (f.byDayTime)
        sql += " AND day_at IS NOT NULL";
    if (f.from)
        sql += std::string(" AND ") + time + " >= ?";
    if (f.to)
        sql += std::string(" AND ") + time + " < ?";
    sql += f.descending ? " ORDER BY sort_at DESC, id ASC" : " ORDER BY sort_at ASC, id ASC";
    sql += " LIMIT ?";
    return sql;
}

void bindPostFilter(Worker::Stmt &q, const PostFilter &f) {
    int i = 1;
    if (f.clientId)
        q.bind(i++, *f.clientId);
    if (f.statuses)
        q.bind(i++, jsonArray(*f.statuses));
    if (f.from)
        q.bind(i++, f.from->millis());
    if (f.to)
        q.bind(i++, f.to->millis());
    q.bind(i++, std::int64_t(f.limit));
}

QList<json> readPostRows(Worker &w, const PostFilter &f) {
    auto q = w.prepare(postListSql(f, "id, json"));
    bindPostFilter(q, f);
    QList<json> out;
    while (q.step())
        out.push_back(q.object(1, QStringLiteral("post"), 0));
    return out;
}

// What a watched post list showed last, kept on the worker: each row's text
// (as its fingerprint) and record, so that a row whose text did not change is
// not decoded again, and where the list ends, so that a change beyond its end
// is known not to matter.
struct PostListState {
    struct Row {
        QByteArray print;
        std::shared_ptr<const void> record;
    };
    bool current = false;
    QHash<QString, Row> rows;
    qsizetype count = 0;
    std::optional<std::int64_t> lastSort;
    QByteArray lastId;
};

// Whether a row with these new columns belongs among the list's rows.
bool entersList(const PostFilter &f, const PostListState &s, const RowChange &c) {
    if (c.removed)
        return false;  // a removed row that the list did not show changes nothing
    if (f.clientId && c.clientId != f.clientId)
        return false;
    if (f.statuses && (!c.status || !f.statuses->contains(*c.status)))
        return false;
    const std::optional<std::int64_t> &at = f.byDayTime ? c.dayAt : c.sortAt;
    if (f.byDayTime && !at)
        return false;
    if (f.from && (!at || *at < f.from->millis()))
        return false;
    if (f.to && (!at || *at >= f.to->millis()))
        return false;
    if (f.limit < 0 || s.count < f.limit)
        return true;
    if (s.count == 0)
        return false;
    // NULL comes first ascending and last descending: below every time.
    constexpr std::int64_t null = std::numeric_limits<std::int64_t>::min();
    const std::int64_t sort = c.sortAt.value_or(null), last = s.lastSort.value_or(null);
    if (sort != last)
        return f.descending ? sort > last : sort < last;
    return c.id.toUtf8() < s.lastId;  // SQLite compares text by its bytes
}

bool listAffected(const PostFilter &f, const PostListState &s, const std::vector<RowChange> &changes) {
    if (!s.current)
        return true;
    for (const RowChange &c : changes) {
        if (c.kind != QLatin1String("post"))
            continue;
        if (s.rows.contains(c.id) || entersList(f, s, c))
            return true;
    }
    return false;
}

std::any readPostList(Worker &w, const PostFilter &f, PostListState &s, const AppDb::RowDecoder &d) {
    auto q = w.prepare(postListSql(f, "id, sort_at, json"));
    bindPostFilter(q, f);
    PostListState next;
    QList<std::shared_ptr<const void>> records;
    QString lastId;
    while (q.step()) {
        const QString id = q.text(0);
        const std::string_view text = q.view(2);
        PostListState::Row row;
        QByteArray print = AppDb::textFingerprint(text);
        auto old = s.rows.find(id);
        if (old != s.rows.end() && old->print == print) {
            row = std::move(*old);
        } else {
            json object = q.object(2, QStringLiteral("post"), 0);
            row.print = std::move(print);
            row.record = d.decode(object, text);
        }
        records.append(row.record);
        next.lastSort = q.isNull(1) ? std::nullopt : std::optional<std::int64_t>(q.integer(1));
        lastId = id;
        next.rows.insert(id, std::move(row));
    }
    next.lastId = lastId.toUtf8();
    next.count = records.size();
    next.current = true;
    s = std::move(next);
    return d.collect(&records, QString());
}

// What a watched calendar read last: which posts it counted, so that a change
// to one of them, or a post moving into its days, makes it read again.
struct PostDaysState {
    bool current = false;
    QSet<size_t> ids;
};

bool postDaysAffected(const PostDaysFilter &f, const PostDaysState &s, const std::vector<RowChange> &changes) {
    if (!s.current)
        return true;
    if (f.bounds.size() < 2)
        return false;
    const std::int64_t from = f.bounds.front().millis(), to = f.bounds.back().millis();
    for (const RowChange &c : changes) {
        if (c.kind != QLatin1String("post"))
            continue;
        if (s.ids.contains(qHash(c.id)))
            return true;
        if (c.removed || !c.dayAt || *c.dayAt < from || *c.dayAt >= to)
            continue;
        if (!f.clientId || c.clientId == f.clientId)
            return true;
    }
    return false;
}

QList<PostDayRows> readPostDays(Worker &w, const PostDaysFilter &f, PostDaysState &s) {
    QList<PostDayRows> days(std::max<qsizetype>(0, f.bounds.size() - 1));
    PostDaysState next;
    next.current = true;
    if (days.isEmpty()) {
        s = std::move(next);
        return days;
    }
    std::vector<std::int64_t> bounds;
    bounds.reserve(std::size_t(f.bounds.size()));
    for (const Instant &at : f.bounds)
        bounds.push_back(at.millis());
    // The index holds every column read, so the days are counted without
    // touching a post's text.
    std::string sql =
        "SELECT day_at, id, client_id, status FROM entities INDEXED BY ix_entities_kind_day_id "
        "WHERE kind = 'post' AND day_at >= ? AND day_at < ?";
    if (f.clientId)
        sql += " AND client_id = ?";
    sql += " ORDER BY day_at, id";
    auto q = w.prepare(sql);
    q.bind(1, bounds.front()).bind(2, bounds.back());
    if (f.clientId)
        q.bind(3, *f.clientId);
    QList<QStringList> firstIds(days.size());
    while (q.step()) {
        const std::int64_t at = q.integer(0);
        const auto next_ = std::upper_bound(bounds.begin(), bounds.end(), at);
        const qsizetype day = qsizetype(next_ - bounds.begin()) - 1;
        if (day < 0 || day >= days.size())
            continue;
        PostDayRows &d = days[day];
        const QString id = q.text(1);
        next.ids.insert(qHash(id));
        ++d.count;
        if (!q.isNull(2)) {
            const QString client = q.text(2);
            if (!d.clientIds.contains(client))
                d.clientIds.append(client);
        }
        if (q.view(3) == "failed")
            d.failed = true;
        if (firstIds[day].size() < f.firstPosts)
            firstIds[day].append(id);
    }
    for (qsizetype day = 0; day < days.size(); ++day) {
        for (const QString &id : firstIds[day]) {
            auto one = w.prepare("SELECT json, id FROM entities WHERE kind = 'post' AND id = ?");
            one.bind(1, id);
            if (!one.step())
                continue;
            days[day].firstPrints.append(AppDb::textFingerprint(one.view(0)));
            days[day].first.append(one.object(0, QStringLiteral("post"), 1));
        }
    }
    s = std::move(next);
    return days;
}

std::optional<json> readPost(Worker &w, const QString &id) {
    auto q = w.prepare("SELECT json, id FROM entities WHERE kind = 'post' AND id = ?");
    q.bind(1, id);
    if (!q.step())
        return std::nullopt;
    return q.object(0, QStringLiteral("post"), 1);
}

RowChange removal(const QString &kind, const QString &id) {
    return RowChange{kind, id, std::nullopt, std::nullopt, std::nullopt, true};
}

// Runs a delete and marks `table` changed only when it removed a row.
void deleteCounting(Worker &w, Worker::Stmt &q, int table) {
    q.run();
    if (w.changes() > 0)
        w.touched(table);
}

// Coroutine bodies only await: GCC 12 miscompiles lambda init-captures
// inside coroutines, so the jobs are built in plain functions.
template <class T>
QCoro::Task<T> finish(PendingAwaiter<T> pending) {
    co_return co_await pending;
}

QCoro::Task<void> finish(PendingAwaiter<void> pending) { co_await pending; }

}  // namespace

QByteArray AppDb::textFingerprint(std::string_view text) {
    // Two differently seeded 64-bit hashes: sixteen bytes a row.
    const size_t hashes[2] = {qHashBits(text.data(), text.size(), 0),
                              qHashBits(text.data(), text.size(), size_t(0x9e3779b97f4a7c15ULL))};
    return QByteArray(reinterpret_cast<const char *>(hashes), sizeof(hashes));
}

// ---- Watch ----

Watch::Watch(AppDb *db, quint64 id, std::function<void(const std::any &)> deliver)
    : _db(db), _id(id), _deliver(std::move(deliver)) {}

Watch::~Watch() { cancel(); }

void Watch::cancel() {
    if (_db && _id)
        _db->unwatch(_id);
    _id = 0;
}

// ---- AppDb ----

AppDb::AppDb(QObject *parent) : AppDb(defaultFilePath(), parent) {}

AppDb::AppDb(const QString &filePath, QObject *parent)
    : QObject(parent), _path(filePath),
      _worker(
          std::make_unique<Worker>(this, filePath, QStandardPaths::writableLocation(QStandardPaths::TempLocation))) {
    heap::returnFreedPagesPromptly();
}

AppDb::~AppDb() {
    for (Watch *w : std::as_const(_watches))
        w->_id = 0;
    _watches.clear();
    _worker.reset();
}

QString AppDb::defaultFilePath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return dir.isEmpty() ? QString() : QDir(dir).filePath(QString::fromLatin1(fileName));
}

void AppDb::unwatch(quint64 id) {
    _watches.remove(id);
    _worker->post([id](Worker &w) { w.removeWatch(id); });
}

void AppDb::deliver(quint64 id, std::any &&result) {
    // A copy, so that a callback may destroy its own Watch.
    if (Watch *w = _watches.value(id)) {
        auto deliverTo = w->_deliver;
        deliverTo(result);
    }
    // A large list costs time to free: the worker does it, unless a
    // listener kept its own share.
    if (_worker)
        _worker->post([spent = std::move(result)](Worker &) {});
}

template <class T>
std::unique_ptr<Watch> AppDb::startWatch(int tables, std::function<T(Worker &)> query, WatchCallback<T> onResult) {
    quint64 id = _nextWatchId++;
    std::unique_ptr<Watch> watch(new Watch(this, id, [onResult = std::move(onResult)](const std::any &r) {
        onResult(std::any_cast<const DbResult<T> &>(r));
    }));
    _watches.insert(id, watch.get());
    Worker::Job run = [id, query = std::move(query)](Worker &w) {
        std::any result;
        try {
            result = DbResult<T>::ok(query(w));
        } catch (const DbException &e) {
            result = DbResult<T>::fail(e.message());
        } catch (const std::exception &e) {
            result = DbResult<T>::fail(QString::fromUtf8(e.what()));
        }
        AppDb *ui = w.ui();
        w.toUi([ui, id, result = std::move(result)]() mutable { ui->deliver(id, std::move(result)); });
    };
    _worker->post([id, tables, run](Worker &w) { w.addWatch(id, tables, run); });
    return watch;
}

QCoro::Task<std::optional<QString>> AppDb::getKv(QString key) {
    return finish(submit<std::optional<QString>>(*_worker, [key](Worker &w) -> std::optional<QString> {
        auto q = w.prepare("SELECT value FROM kv WHERE key = ?");
        q.bind(1, key);
        if (!q.step())
            return std::nullopt;
        return q.text(0);
    }));
}

QCoro::Task<void> AppDb::setKv(QString key, std::optional<QString> value) {
    return finish(submit<void>(*_worker, [key, value](Worker &w) {
        w.durability(Durability::Full);
        if (!value) {
            auto q = w.prepare("DELETE FROM kv WHERE key = ?");
            q.bind(1, key).run();
            return;
        }
        auto q = w.prepare(
            "INSERT INTO kv (key, value) VALUES (?, ?) "
            "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
        q.bind(1, key).bind(2, *value).run();
    }));
}

QCoro::Task<void> AppDb::upsertAll(QList<CachedEntity> entities) {
    return finish(submit<void>(*_worker, [entities = std::move(entities)](Worker &w) {
        w.durability(Durability::Normal);
        if (entities.isEmpty())
            return;
        std::vector<RowChange> changes;
        changes.reserve(std::size_t(entities.size()));
        w.transaction([&] {
            auto q = w.prepare(
                "INSERT INTO entities (kind, id, client_id, sort_at, status, json, day_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (kind, id) DO UPDATE SET "
                "client_id = excluded.client_id, sort_at = excluded.sort_at, "
                "status = excluded.status, json = excluded.json, day_at = excluded.day_at");
            for (const CachedEntity &e : entities) {
                const std::optional<std::int64_t> dayAt = dayMillis(e.kind, e.json);
                q.bind(1, e.kind).bind(2, e.id).bind(3, e.clientId).bind(5, e.status).bind(6, e.json.dump());
                if (e.sortAt)
                    q.bind(4, e.sortAt->millis());
                else
                    q.bindNull(4);
                if (dayAt)
                    q.bind(7, *dayAt);
                else
                    q.bindNull(7);
                q.run();
                q.reset();
                changes.push_back({e.kind, e.id, e.clientId, e.status,
                                   e.sortAt ? std::optional<std::int64_t>(e.sortAt->millis()) : std::nullopt, false,
                                   dayAt});
            }
        });
        w.touchedRows(std::move(changes));
    }));
}

QCoro::Task<void> AppDb::deleteEntity(QString kind, QString id) {
    return finish(submit<void>(*_worker, [kind, id](Worker &w) {
        w.durability(Durability::Normal);
        auto q = w.prepare("DELETE FROM entities WHERE kind = ? AND id = ?");
        q.bind(1, kind).bind(2, id).run();
        if (w.changes() > 0)
            w.touchedRows({removal(kind, id)});
    }));
}

QCoro::Task<void> AppDb::deleteEntities(QString kind, QStringList ids) {
    return finish(submit<void>(*_worker, [kind, ids](Worker &w) {
        w.durability(Durability::Normal);
        auto q = w.prepare("DELETE FROM entities WHERE kind = ? AND id IN (SELECT value FROM json_each(?))");
        q.bind(1, kind).bind(2, jsonArray(ids)).run();
        if (w.changes() > 0) {
            std::vector<RowChange> changes;
            for (const QString &id : ids)
                changes.push_back(removal(kind, id));
            w.touchedRows(std::move(changes));
        }
    }));
}

QCoro::Task<void> AppDb::pruneKind(QString kind, QStringList keepIds) {
    // Moved: a list of hundreds of thousands of ids is freed by the worker.
    return finish(submit<void>(*_worker, [kind, keepIds = std::move(keepIds)](Worker &w) {
        w.durability(Durability::Normal);
        auto q = w.prepare("DELETE FROM entities WHERE kind = ? AND id NOT IN (SELECT value FROM json_each(?))");
        q.bind(1, kind).bind(2, jsonArray(keepIds));
        deleteCounting(w, q, Entities);
    }));
}

QCoro::Task<void> AppDb::deletePostsInWindow(Instant from, Instant to, QStringList keepIds) {
    return finish(submit<void>(*_worker, [from, to, keepIds](Worker &w) {
        w.durability(Durability::Normal);
        auto q = w.prepare(
            "DELETE FROM entities WHERE kind = 'post' AND sort_at >= ? AND sort_at < ? "
            "AND id NOT IN (SELECT value FROM json_each(?)) "
            "AND NOT EXISTS (SELECT 1 FROM outbox WHERE outbox.post_id = entities.id)");
        q.bind(1, from.millis()).bind(2, to.millis()).bind(3, jsonArray(keepIds));
        deleteCounting(w, q, Entities);
    }));
}

QCoro::Task<std::optional<json>> AppDb::getEntity(QString id) {
    return finish(submit<std::optional<json>>(*_worker, [id](Worker &w) { return readPost(w, id); }));
}

QCoro::Task<QStringList> AppDb::postIdsInWindow(Instant from, Instant to) {
    return finish(submit<QStringList>(*_worker, [from, to](Worker &w) {
        auto q = w.prepare("SELECT id FROM entities WHERE kind = 'post' AND sort_at >= ? AND sort_at < ?");
        q.bind(1, from.millis()).bind(2, to.millis());
        QStringList ids;
        while (q.step())
            ids.push_back(q.text(0));
        return ids;
    }));
}

QCoro::Task<QList<json>> AppDb::readKind(QString kind) {
    return finish(submit<QList<json>>(*_worker, [kind](Worker &w) { return readKindRows(w, kind); }));
}

QCoro::Task<QList<json>> AppDb::readPosts(PostFilter filter) {
    return finish(submit<QList<json>>(*_worker, [filter](Worker &w) { return readPostRows(w, filter); }));
}

std::unique_ptr<Watch> AppDb::watchEntity(const QString &id, WatchCallback<std::optional<json>> onResult) {
    return startWatch<std::optional<json>>(
        Entities, [id](Worker &w) { return readPost(w, id); }, std::move(onResult));
}

std::unique_ptr<Watch> AppDb::watchKind(const QString &kind, WatchCallback<QList<json>> onResult) {
    return startWatch<QList<json>>(
        Entities, [kind](Worker &w) { return readKindRows(w, kind); }, std::move(onResult));
}

std::unique_ptr<Watch> AppDb::watchPosts(const PostFilter &filter, WatchCallback<QList<json>> onResult) {
    return watchPostsAs<json>(
        filter, [](json &row) -> std::optional<json> { return std::move(row); }, std::move(onResult));
}

// A watch over entity rows: `read` gives the result on the worker (an error
// as a result too), `affected` tells from the rows a write changed whether
// to read again. Both keep their state on the worker.
template <class Read, class Affected>
std::unique_ptr<Watch> AppDb::_rowWatch(Read read, Affected affected, std::function<void(const std::any &)> deliver) {
    quint64 id = _nextWatchId++;
    std::unique_ptr<Watch> watch(new Watch(this, id, std::move(deliver)));
    _watches.insert(id, watch.get());
    Worker::Job run = [id, read = std::move(read)](Worker &w) {
        std::any result = read(w);
        AppDb *ui = w.ui();
        w.toUi([ui, id, result = std::move(result)]() mutable { ui->deliver(id, std::move(result)); });
    };
    _worker->post([id, run = std::move(run), affected = std::move(affected)](Worker &w) {
        w.addWatch(id, Entities, run, affected);
    });
    return watch;
}

std::unique_ptr<Watch> AppDb::watchPostsDecoded(const PostFilter &filter, RowDecoder decoder,
                                                std::function<void(const std::any &)> deliver) {
    auto state = std::make_shared<PostListState>();
    auto d = std::make_shared<const RowDecoder>(std::move(decoder));
    return _rowWatch(
        [filter, state, d](Worker &w) -> std::any {
            try {
                return readPostList(w, filter, *state, *d);
            } catch (const std::exception &e) {
                *state = PostListState();
                return d->collect(nullptr, QString::fromUtf8(e.what()));
            }
        },
        [filter, state](const std::vector<RowChange> &changes) { return listAffected(filter, *state, changes); },
        std::move(deliver));
}

std::unique_ptr<Watch> AppDb::_watchPostDays(const PostDaysFilter &filter,
                                             std::function<std::any(QList<PostDayRows> *, const QString &)> collect,
                                             std::function<void(const std::any &)> deliver) {
    auto state = std::make_shared<PostDaysState>();
    auto make = std::make_shared<const decltype(collect)>(std::move(collect));
    return _rowWatch(
        [filter, state, make](Worker &w) -> std::any {
            try {
                QList<PostDayRows> days = readPostDays(w, filter, *state);
                return (*make)(&days, QString());
            } catch (const std::exception &e) {
                *state = PostDaysState();
                return (*make)(nullptr, QString::fromUtf8(e.what()));
            }
        },
        [filter, state](const std::vector<RowChange> &changes) { return postDaysAffected(filter, *state, changes); },
        std::move(deliver));
}

QCoro::Task<bool> AppDb::hasPendingFor(QString postId) {
    return finish(submit<bool>(*_worker, [postId](Worker &w) {
        auto q = w.prepare("SELECT 1 FROM outbox WHERE post_id = ? LIMIT 1");
        q.bind(1, postId);
        return q.step();
    }));
}

QCoro::Task<std::int64_t> AppDb::enqueue(QString op, QString postId, json payload) {
    // Stamped when called, on the caller's thread, where the clock lives.
    std::int64_t createdAt = Instant::now().millis();
    return finish(submit<std::int64_t>(*_worker, [op, postId, payload = std::move(payload), createdAt](Worker &w) {
        w.durability(Durability::Full);
        auto q = w.prepare("INSERT INTO outbox (op, post_id, payload, created_at) VALUES (?, ?, ?, ?)");
        q.bind(1, op).bind(2, postId).bind(3, payload.dump()).bind(4, createdAt).run();
        w.touched(Outbox);
        return std::int64_t(sqlite3_last_insert_rowid(w.db()));
    }));
}

QCoro::Task<QList<OutboxData>> AppDb::pendingOps() {
    return finish(submit<QList<OutboxData>>(*_worker, [](Worker &w) {
        auto q = w.prepare("SELECT seq, op, post_id, payload, created_at, attempts FROM outbox ORDER BY seq");
        QList<OutboxData> rows;
        while (q.step())
            rows.push_back({q.integer(0), q.text(1), q.text(2), q.text(3), q.integer(4), int(q.integer(5))});
        return rows;
    }));
}

QCoro::Task<void> AppDb::removeOp(std::int64_t seq) {
    return finish(submit<void>(*_worker, [seq](Worker &w) {
        w.durability(Durability::Full);
        auto q = w.prepare("DELETE FROM outbox WHERE seq = ?");
        q.bind(1, seq);
        deleteCounting(w, q, Outbox);
    }));
}

QCoro::Task<void> AppDb::removeAnsweredOp(std::int64_t seq, QString postId, int answeredVersion) {
    return finish(submit<void>(*_worker, [seq, postId, answeredVersion](Worker &w) {
        w.durability(Durability::Full);
        w.transaction([&] {
            auto q = w.prepare("DELETE FROM outbox WHERE seq = ?");
            q.bind(1, seq);
            deleteCounting(w, q, Outbox);
            auto raise = w.prepare(
                "UPDATE outbox SET payload = json_set(payload, '$.base_version', ?) "
                "WHERE post_id = ? AND seq > ? AND json_valid(payload) "
                "AND coalesce(json_extract(payload, '$.base_version'), 0) < ?");
            raise.bind(1, std::int64_t(answeredVersion))
                .bind(2, postId)
                .bind(3, seq)
                .bind(4, std::int64_t(answeredVersion))
                .run();
        });
    }));
}

QCoro::Task<void> AppDb::removeOpsFor(QString postId) {
    return finish(submit<void>(*_worker, [postId](Worker &w) {
        w.durability(Durability::Full);
        auto q = w.prepare("DELETE FROM outbox WHERE post_id = ?");
        q.bind(1, postId);
        deleteCounting(w, q, Outbox);
    }));
}

QCoro::Task<void> AppDb::bumpAttempts(std::int64_t seq) {
    return finish(submit<void>(*_worker, [seq](Worker &w) {
        w.durability(Durability::Full);
        auto q = w.prepare("UPDATE outbox SET attempts = attempts + 1 WHERE seq = ?");
        q.bind(1, seq).run();
    }));
}

std::unique_ptr<Watch> AppDb::watchPendingCount(WatchCallback<std::int64_t> onResult) {
    return startWatch<std::int64_t>(
        Outbox,
        [](Worker &w) {
            auto q = w.prepare("SELECT COUNT(seq) FROM outbox");
            return q.step() && !q.isNull(0) ? q.integer(0) : std::int64_t(0);
        },
        std::move(onResult));
}

QCoro::Task<void> AppDb::releaseFreedMemory() {
    return finish(submit<void>(*_worker, [](Worker &) { heap::releaseFreed(); }));
}

QCoro::Task<void> AppDb::wipe() {
    return finish(submit<void>(*_worker, [](Worker &w) {
        w.durability(Durability::Full);
        int tables = 0;
        w.transaction([&] {
            w.prepare("DELETE FROM entities").run();
            if (w.changes() > 0)
                tables |= Entities;
            w.prepare("DELETE FROM outbox").run();
            if (w.changes() > 0)
                tables |= Outbox;
            w.prepare("DELETE FROM kv WHERE key LIKE 'composer:%' OR key = 'me' OR key = 'selected_client'").run();
        });
        w.touched(tables);
    }));
}
