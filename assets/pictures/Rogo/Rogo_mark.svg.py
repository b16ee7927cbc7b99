# Studio logo: the Qorvant mark.
import _qorvant

print(_qorvant.mark())
