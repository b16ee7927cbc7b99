# Studio logo: the QORVANT word mark.
import _qorvant

print(_qorvant.word())
