#pragma once

#include "DataSet.h"

#include <functional>
#include <memory>

// A query text sent as written, with named parameters (":name"; a name may occur many times).
class Query : public DataSet
{
    Q_OBJECT
public:
    enum class ParamType { Text, Date, Integer };

    Query(const QString& name, Connection* conn, QObject* parent = nullptr);
    ~Query() override;

    void setSql(const QString& text);
    QString sql() const;
    void declareParam(const QString& name, ParamType type);
    // A Date parameter's text is converted month first ("12/31/2016") when the query opens;
    // a text that is no date -> ConversionError at open.
    void setParamText(const QString& name, const QString& value);
    void setParamDate(const QString& name, const QDate& value);
    void setParamInteger(const QString& name, qint64 value);

    void open() override;
    void close() override;
    // Exact, 0 for an empty result. Counts with the engine; the rows themselves stream.
    int recordCount();
    // Runs sql() as a script of several statements (comment lines allowed), no result set.
    void execScript();

protected:
    bool fetchFirst() override;
    bool fetchNext() override;
    void releaseStatements() override;
    const QVariant& currentValue(int index) override;

private:
    struct Private;
    std::unique_ptr<Private> d;

    void prepare();
    // Converts the parameters' values for the statement; errors for a missing
    // or unconvertible value.
    void convertParams();
    // Binds the converted values; positions maps the statement's parameters to ours.
    void bindParams(struct sqlite3_stmt* stmt, const QVector<int>& positions);
    // Steps the statement; false at its end (the statement is then reset).
    bool step();
    [[noreturn]] void failStep(int rc, const QString& message) const;
    // Runs the bound statement from its start and holds its first row.
    bool execute();
    int engineCount();
};
