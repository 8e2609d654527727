/*
 * Takes the server and file path, or else the file's open handle, from the connection.
 */
#include "JournalSource.h"

#include "JournalConnection.h"

namespace renkalo {

JournalSource::JournalSource(JournalConnection &connection)
{
    if (connection.isServer()) {
        m_server = &connection.server();
        m_journal = connection.filePath();
    } else {
        m_file = connection.handle();
    }
}

} // namespace renkalo
