#include "app/backend/streamed_http_response.h"

namespace backend {

namespace {

class BufferedBody final : public HttpBodySource {
public:
    explicit BufferedBody(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    QCoro::Task<QByteArray> readAll() override
    {
        // Not a coroutine body: the bytes are copied before the task is handed out, so the task
        // never refers back to this object.
        return ready(m_bytes);
    }

private:
    static QCoro::Task<QByteArray> ready(QByteArray bytes) { co_return bytes; }

    QByteArray m_bytes;
};

} // namespace

std::shared_ptr<HttpBodySource> bufferedBody(QByteArray bytes)
{
    return std::make_shared<BufferedBody>(std::move(bytes));
}

} // namespace backend
