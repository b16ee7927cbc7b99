# The new best's sticker by the score on the result screen (English).
import artlib_menus as M

print(M.new_record_badge(lang=1))
