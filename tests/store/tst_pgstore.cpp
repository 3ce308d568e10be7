// The stores on a PostgreSQL server: the settings store and event log
// contracts on a real server, addresses, the server's tables, and a
// control registering there through the public API.

#include "eventlog_contract.h"
#include "settingsstore_contract.h"

#include "pgtestserver.h"

#include "pglog.h"
#include "quellix.h"
#include "spool.h"
#include "store.h"
#include "stores.h"

#include <QApplication>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace quellix;
using namespace quellix::store;

namespace {

QString schemaOf(Stores &stores)
{
    return pgtest::sql(stores.location().address(), QStringLiteral("SELECT current_schema()"));
}

// A typed column takes what it can hold: the value is cast on the server as
// another program's statement would (a fraction into an integer rounds; 1
// into a yes/no is true).
QString rawExpression(const QVariant &v, const QString &columnType)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return columnType == QLatin1String("boolean") ? QStringLiteral("$1::bigint::int::boolean")
                                                      : QStringLiteral("$1::bigint");
    case QMetaType::Double:
        return QStringLiteral("$1::double precision");
    default:
        return QStringLiteral("$1::text");
    }
}

settingsstorecontract::Backend serverSettingsBackend()
{
    settingsstorecontract::Backend b;
    b.open = [] { return openStores(StoreLocation::server(pgtest::freshStore())); };
    b.writeRaw = [](Stores &stores, const QString &control, const QString &field, const QVariant &value) {
        const QString url = stores.location().address();
        const QString type = pgtest::sql(url,
                                         QStringLiteral("SELECT data_type FROM information_schema.columns WHERE "
                                                        "table_schema = current_schema() AND table_name = 'Settings' "
                                                        "AND column_name = $1"),
                                         {field});
        pgtest::sql(url,
                    QStringLiteral("UPDATE \"Settings\" SET %1 = %2 WHERE \"Row\" = (SELECT \"Row\" FROM \"Settings\" "
                                   "WHERE \"Control Name\" = $2 ORDER BY \"Row\" LIMIT 1)")
                        .arg(quoteIdentifier(field), rawExpression(value, type)),
                    {value, control});
    };
    b.deleteAndCompact = [](Stores &stores, const QString &control) {
        const QString url = stores.location().address();
        pgtest::sql(url, QStringLiteral("DELETE FROM \"Settings\" WHERE \"Row\" = (SELECT \"Row\" FROM \"Settings\" "
                                        "WHERE \"Control Name\" = $1 ORDER BY \"Row\" LIMIT 1)"),
                    {control});
        pgtest::sql(url, QStringLiteral("VACUUM FULL \"Settings\""));
    };
    b.refuse = [](Stores &stores, const QString &field, const QString &value) {
        const QString url = stores.location().address();
        const QString schema = schemaOf(stores);
        pgtest::sql(url, QStringLiteral("CREATE FUNCTION %1.refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                        "IF NEW.%2 = '%3' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$")
                             .arg(schema, quoteIdentifier(field), value));
        pgtest::sql(url, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT OR UPDATE ON \"Settings\" "
                                        "FOR EACH ROW EXECUTE FUNCTION %1.refuse()")
                             .arg(schema));
    };
    return b;
}

eventlogcontract::Backend serverLogBackend()
{
    eventlogcontract::Backend b;
    b.create = [] { return pgtest::freshStore(); };
    b.open = [](const QString &url) { return makePgEventLog(url); };
    return b;
}

// The settings contract without the raw values a typed server column
// cannot hold at all (text in a number, a number beyond smallint, a
// yes/no of 2 or "yes", a text longer than its varchar): no program can
// store them there, so there is nothing to read back.
QVector<QByteArray> settingsContractSelection()
{
    QVector<QByteArray> args;
    for (const char *f : {"addFindAndRead", "namesAreFoundExactly", "writesTakeWhatTheFieldHolds",
                          "writeRowIsAllOrNothing", "writesFindTheirRowAfterCompaction"})
        args << f;
    for (const char *tag : {"empty", "integer in a double", "infinity in a double", "whole double in an integer",
                            "fraction in an integer", "yes/no 1", "number in a text"})
        args << QByteArray("storedValuesReadAsTheirTypes:") + tag;
    return args;
}

class ServerStoreTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { PGTEST_REQUIRE_SERVER(); }

    void addresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("taken");
        QTest::newRow("host, port, database") << "postgresql://db.plant:5432/quellix" << true;
        QTest::newRow("short scheme, sslmode") << "postgres://db.plant/quellix?sslmode=require" << true;
        QTest::newRow("socket folder") << "postgresql://%2Frun%2Fpg/quellix" << true;
        QTest::newRow("password in the address") << "postgresql://panel:s3cr3t@db.plant/quellix" << false;
        QTest::newRow("password as a parameter") << "postgresql://db.plant/quellix?password=s3cr3t" << false;
        QTest::newRow("misspelt parameter") << "postgresql://db.plant/quellix?pasword=s3cr3t" << false;
        QTest::newRow("another scheme") << "mysql://db.plant/quellix" << false;
    }
    void addresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, taken);
        QString message;
        try {
            pg::requireServerUrl(url);
        } catch (const Error &e) {
            QCOMPARE(e.kind(), Error::Kind::InvalidValue);
            message = e.message();
        }
        QCOMPARE(message.isEmpty(), taken);
        QVERIFY2(!message.contains(QLatin1String("s3cr3t")), qPrintable(message));
        QVERIFY(!pg::shownUrl(url).contains(QLatin1String("s3cr3t")));
    }

    void serverTablesCountAndIndex()
    {
        const QString url = pgtest::freshStore();
        const QString columns = QStringLiteral(
            "SELECT string_agg(column_name || ' ' || data_type || coalesce('(' || character_maximum_length || ')', '') "
            "|| CASE WHEN is_identity = 'YES' THEN ' identity' ELSE '' END, ', ' ORDER BY ordinal_position) "
            "FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = $1");
        QCOMPARE(pgtest::sql(url, columns, {"DATA"}),
                 QStringLiteral("Num bigint identity, Control character varying(50), Time character varying(50), "
                                "Input Value double precision, Display Value double precision, "
                                "Output Value double precision, Station character varying(255)"));
        QCOMPARE(pgtest::sql(url, QStringLiteral("SELECT string_agg(indexdef, '; ' ORDER BY indexname) FROM pg_indexes "
                                                 "WHERE schemaname = current_schema() AND tablename = 'LOG' "
                                                 "AND indexname LIKE 'LOG by%'"))
                     .count(QLatin1String("\"Control\", \"Type\"")),
                 1);
    }

    void controlRegistersOnTheServer()
    {
        // Through the public API, as a host chooses the server; the name
        // has quotes and letters beyond ASCII.
        const QString url = pgtest::freshStore();
        setStoreLocation(url);
        const QString name = QStringLiteral("Kessel \"Süd\" O'Brien Ω");
        {
            Quellix control;
            control.setObjectName(name);
            control.REGISTER();
            control.setUnits(QStringLiteral("bar"));
            QCOMPARE(settingsField(url, name, QStringLiteral("Units")).toString(), QStringLiteral("bar"));
        }
        openStores(StoreLocation::server(url))->log().flush();
        QCOMPARE(pgtest::sql(url, QStringLiteral("SELECT \"Station\" FROM \"LOG\" WHERE \"Event\" = $1"),
                             {QStringLiteral("Control Registration For ") + name}),
                 QSysInfo::machineHostName());
        QCOMPARE(pgtest::sql(url, QStringLiteral("SELECT count(*) FROM \"Settings\" WHERE \"Control Name\" = $1"),
                             {name}),
                 QStringLiteral("1"));
        QVERIFY(!storeServerAway());
        QCOMPARE(Spool(spoolPathFor(url)).count(), qint64(0)); // nothing had to wait
    }
};

} // namespace

int main(int argc, char **argv)
{
    const int child = eventlogcontract::runContractChild(serverLogBackend(), argc, argv);
    if (child >= 0)
        return child;
    QTemporaryDir spool; // gone after the application object, which sends what is queued
    setSpoolDirectory(spool.path());
    QApplication app(argc, argv);
    ServerStoreTests own;
    int failures = QTest::qExec(&own, argc, argv);
    if (!pgtest::skipReason().isEmpty() || !pgtest::serverProblem().isEmpty())
        return failures; // skipped or failed in initTestCase, saying why
    failures += eventlogcontract::runEventLogContract(serverLogBackend(), 1, argv);

    QVector<QByteArray> selection = settingsContractSelection();
    std::vector<char *> args{argv[0]};
    for (QByteArray &a : selection)
        args.push_back(a.data());
    failures += settingsstorecontract::runSettingsStoreContract(serverSettingsBackend(), int(args.size()), args.data());
    return failures;
}

#include "tst_pgstore.moc"
