#pragma once

// The statements that the SQLite connections opened while a log lives start (their own text, trigger
// programs left out), so that a test can tell how many statements a step runs and of which kind:
// whether it writes row by row or in one statement. Make the log before opening the store.

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::testing {

class SqliteStatementLog {
public:
    SqliteStatementLog()
    {
        std::lock_guard lock(guard());
        current() = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&attach));
    }
    ~SqliteStatementLog()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&attach));
        std::lock_guard lock(guard());
        current() = nullptr;
    }
    SqliteStatementLog(const SqliteStatementLog &) = delete;
    SqliteStatementLog &operator=(const SqliteStatementLog &) = delete;

    // How many statements started since the last clear whose text begins with `prefix`.
    [[nodiscard]] std::size_t count(std::string_view prefix) const
    {
        std::lock_guard lock(guard());
        return std::size_t(std::count_if(m_statements.begin(), m_statements.end(),
                                         [prefix](const std::string &sql) { return sql.starts_with(prefix); }));
    }
    // How many of them hold `part` anywhere in their text.
    [[nodiscard]] std::size_t countContaining(std::string_view part) const
    {
        std::lock_guard lock(guard());
        return std::size_t(std::count_if(m_statements.begin(), m_statements.end(),
                                         [part](const std::string &sql) { return sql.find(part) != std::string::npos; }));
    }
    // Their texts, in the order they started: what a test asks the query plan of.
    [[nodiscard]] std::vector<std::string> containing(std::string_view part) const
    {
        std::lock_guard lock(guard());
        std::vector<std::string> found;
        std::copy_if(m_statements.begin(), m_statements.end(), std::back_inserter(found),
                     [part](const std::string &sql) { return sql.find(part) != std::string::npos; });
        return found;
    }
    void clear()
    {
        std::lock_guard lock(guard());
        m_statements.clear();
    }

private:
    static SqliteStatementLog *&current()
    {
        static SqliteStatementLog *log = nullptr;
        return log;
    }
    static std::mutex &guard()
    {
        static std::mutex mutex;
        return mutex;
    }
    static int attach(sqlite3 *db, char **, const sqlite3_api_routines *)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &traced, nullptr);
        return SQLITE_OK;
    }
    static int traced(unsigned, void *, void *, void *text)
    {
        const std::string_view sql(static_cast<const char *>(text));
        if (sql.starts_with("--"))
            return 0; // a trigger's program
        std::lock_guard lock(guard());
        if (current())
            current()->m_statements.emplace_back(sql);
        return 0;
    }

    std::vector<std::string> m_statements;
};

} // namespace tavrel::testing
