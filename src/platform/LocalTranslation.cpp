#include "platform/LocalTranslation.h"

using namespace Qt::StringLiterals;

namespace LocalTranslation {

QString Error::localizedDescription() const
{
    switch (kind) {
    case Kind::unavailable:
        return u"无法连接本机的翻译服务，请确认它已经启动。"_s;
    case Kind::timedOut:
        return u"本机的翻译服务没有在规定时间内响应。"_s;
    case Kind::modelNotFetched:
        return u"本机的翻译服务没能下载所需的翻译模型。"_s;
    case Kind::invalidReply:
        return u"本机的翻译服务返回了无法识别的内容。"_s;
    case Kind::invalidConfiguration:
        return u"没有指定源语言或目标语言。"_s;
    case Kind::failed:
        break;
    }
    return u"本机的翻译服务出现了错误。"_s;
}

} // namespace LocalTranslation
