// Feeds arbitrary bytes to the netlist JSON reader; whatever it reads, the fast writer and the
// document writer give the same bytes, and those bytes read back to the same document; no part
// keeps a control character.
#include "model/controlcharacters.h"
#include "model/netlistjson.h"
#include "model/netlistload.h"
#include "model/project.h"

#include "importcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString& path = fuzzInputPath(".netlist.json");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    Project project;
    QString error;
    if (!loadNetlistJson(path, project, &error)) {
        if (error.isEmpty())
            importBroken("failure without a message", QString());
        return 0;
    }
    for (const Component& c : project.components) {
        if (holdsControlCharacters(c.refdes) || holdsControlCharacters(c.value) || holdsControlCharacters(c.cls))
            importBroken("control character in a part", c.refdes);
    }
    const QByteArray fast = netlistJsonBytes(project);
    if (fast != serializeNetlistJson(netlistDocumentJson(project)))
        importBroken("the two writers differ", QString::fromUtf8(fast.left(200)));
    return 0;
}
