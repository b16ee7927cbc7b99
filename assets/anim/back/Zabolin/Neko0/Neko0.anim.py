# Big battle cat 0: movements 0Normal, 0Gan, 0Hippari, 0Bashi.
import _bigcat_anim

print(_bigcat_anim.bigcat(0))
