// Statement import on ledgers of realistic size: a WeChat statement of
// 10,000 rows over the ledger's last two months (so that the duplicate
// search meets the ledger's busiest days) previewed (read, parsed, proposed,
// every row checked against the ledger and the earlier imports), imported
// as day bills through the bills' own saving, and undone. For comparison,
// the same rows written as plain prepared inserts and balance updates in
// one transaction. Prints one line per figure: median and 95th percentile.
//
//   bench_import [--dir DIR] [--runs N] [--only small|large]
//
// Targets: preview under 2 s and import under 10 s on the 1M ledger.
#include "benchledger.h"
#include "importplan.h"
#include "importsave.h"
#include "ledgercheck.h"
#include "statementprofile.h"
#include "statementsource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <random>

using namespace castrel;

namespace {

const QString kAdmin = QStringLiteral("HRH00000001");
const QString kWallet = QStringLiteral("BAK00009901");

// 10,000 WeChat rows, UTF-8 with its mark, between from and to.
QByteArray wechatStatement(const QDate &from, const QDate &to, int rows)
{
    static const char *payees[] = {"中国石化加油站", "中国石油加油站", "城市停车", "ETC高速通行", "洗车店", "途虎养车",
                                   "汽车用品店", "服务区加油站", "壳牌加油站", "停车场管理"};
    static const char *goods[] = {"92号汽油", "95号汽油", "停车费", "通行费", "洗车", "保养", "脚垫", "加油", "加油", "停车"};
    std::mt19937 gen(2024);
    QString t = QStringLiteral("微信支付账单明细,,,,,,,,,,\n导出时间：[2024-01-01 09:30:11],,,,,,,,,,\n"
                               "----------------------微信支付账单明细列表--------------------,,,,,,,,,,\n"
                               "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n");
    const qint64 days = from.daysTo(to) + 1;
    for (int i = 0; i < rows; ++i) {
        const int k = int(gen() % std::size(payees));
        const QDate d = from.addDays(qint64(gen() % quint32(days)));
        t += QStringLiteral("%1 %2:%3:00,商户消费,%4,%5,支出,¥%6.%7,零钱,支付成功,42%8\t,M%8\t,/\n")
                 .arg(d.toString(Qt::ISODate))
                 .arg(7 + int(gen() % 14), 2, 10, QLatin1Char('0'))
                 .arg(int(gen() % 60), 2, 10, QLatin1Char('0'))
                 .arg(QString::fromUtf8(payees[k]), QString::fromUtf8(goods[k]))
                 .arg(5 + int(gen() % 400))
                 .arg(int(gen() % 100), 2, 10, QLatin1Char('0'))
                 .arg(i, 16, 10, QLatin1Char('0'));
    }
    return QByteArray("\xEF\xBB\xBF") + t.toUtf8();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchOptions options = benchOptions(app.arguments());
    const int runs = std::min(options.runs, 5);
    return measureOnLedgers(options, QStringLiteral("work-import.mdb"), [&](const QString &label, Connection &c, qint64 entries) {
        benchLine(QStringLiteral("%1: %2 entries").arg(label).arg(entries));
        c.exec(QStringLiteral("insert into BankType(BankId,BankName,ShortName,RMoney,Borrow,Loan,Owner,Iskzf,Beactive)"
                              " values('BAK00009901','微信零钱','微信零钱',0,0,0,'',-1,-1)"));
        const QDate last = QDate::fromString(c.scalar(QStringLiteral("select max(Rdate) from consume_record")).toString().left(10),
                                             Qt::ISODate);
        const QByteArray bytes = wechatStatement(last.addDays(-60), last, 10000);
        std::vector<double> preview, import, undo, plain;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer t;
            t.start();
            ImportPlan plan(c, kAdmin);
            plan.addStatement(parseStatement(readStatementBytes(bytes, QStringLiteral("bench.csv")), QStringLiteral("bench.csv"),
                                             builtInProfiles()), kWallet);
            plan.propose();
            preview.push_back(t.nsecsElapsed() / 1e6);
            if (plan.count(LineState::New) + plan.count(LineState::DuplicateOfEntry) != 10000)
                benchLine(QStringLiteral("unexpected states: %1 new").arg(plan.count(LineState::New)));
            ImportSaver saver(c, kAdmin, true);
            t.restart();
            const ImportOutcome o = saver.save(plan);
            import.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            saver.undo(o.batchNo);
            undo.push_back(t.nsecsElapsed() / 1e6);

            // The baseline: the same entries as plain inserts and balance updates.
            t.restart();
            {
                Transaction tx(c);
                Statement ins = c.prepare(QStringLiteral(
                    "insert into consume_record(recordid,recordtype,rmoney,BankId,remark,userid,Customer,rdate,rtime,"
                    "TreeNodeID,TypeId,Stockid,mlv,Linkid,piaohao,usuf) values(:id,:t,:m,:b,:r,:u,:u,:d,'12:00:00',:n,' ',' ',0,' ',' ',0)"));
                Statement bal = c.prepare(QStringLiteral("update BankType set RMoney=RMoney-:m where BankId=:b"));
                for (const ImportLine &l : plan.lines()) {
                    ins.reset();
                    ins.bind(QStringLiteral("id"), QStringLiteral("ZZZ") + l.reference.right(8))
                        .bind(QStringLiteral("t"), plan.categoryName(l.categoryId))
                        .bind(QStringLiteral("m"), l.pay.amount)
                        .bind(QStringLiteral("b"), kWallet)
                        .bind(QStringLiteral("r"), l.remark)
                        .bind(QStringLiteral("u"), kAdmin)
                        .bind(QStringLiteral("d"), l.pay.when.date().toString(Qt::ISODate))
                        .bind(QStringLiteral("n"), l.categoryId);
                    ins.exec();
                    bal.reset();
                    bal.bind(QStringLiteral("m"), l.pay.amount).bind(QStringLiteral("b"), kWallet);
                    bal.exec();
                }
                tx.rollback();
            }
            plain.push_back(t.nsecsElapsed() / 1e6);
        }
        benchReport(label, QStringLiteral("preview 10,000 statement rows"), preview);
        benchReport(label, QStringLiteral("import 10,000 rows as day bills"), import);
        benchReport(label, QStringLiteral("undo the import"), undo);
        benchReport(label, QStringLiteral("baseline: 10,000 plain inserts and balance updates"), plain);
        const QVector<LedgerDifference> diff = checkLedger(c);
        benchLine(diff.isEmpty() ? QStringLiteral("ledger check: clean") : QStringLiteral("ledger check: %1 differences").arg(diff.size()));
    });
}
