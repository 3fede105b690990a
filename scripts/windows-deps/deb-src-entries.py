import glob, os, re, sys
codename = sys.argv[1]
own = sys.argv[2]
suite_re = re.compile(r'^%s(-[a-z]+)?$' % re.escape(codename))
out = []
def emit(uris, suites, comps, signed):
    suites = [s for s in suites if suite_re.match(s)]
    if not uris or not suites:
        return
    st = ["Types: deb-src", "URIs: " + " ".join(uris), "Suites: " + " ".join(suites),
          "Components: " + " ".join(comps)]
    if signed:
        st.append("Signed-By: " + signed)
    out.append("\n".join(st))
for path in sorted(glob.glob('/etc/apt/sources.list.d/*.sources')):
    if os.path.abspath(path) == os.path.abspath(own):
        continue
    text = open(path).read()
    for block in re.split(r'\n\s*\n', text):
        fields, key = {}, None
        for line in block.splitlines():
            if line.startswith('#') or not line.strip():
                continue
            if line[0] in ' \t' and key:
                fields[key] += '\n' + line
                continue
            key, _, val = line.partition(':')
            key = key.strip().lower(); fields[key] = val.strip()
        types = fields.get('types', '').split()
        if 'deb' not in types or 'deb-src' in types or fields.get('enabled', 'yes').lower() == 'no':
            continue
        emit(fields.get('uris', '').split(), fields.get('suites', '').split(),
             fields.get('components', '').split(), fields.get('signed-by', ''))
lists = ['/etc/apt/sources.list'] + sorted(glob.glob('/etc/apt/sources.list.d/*.list'))
srcs = set()
entries = []
for path in lists:
    if not os.path.exists(path):
        continue
    for line in open(path):
        line = line.split('#', 1)[0].strip()
        m = re.match(r'^(deb|deb-src)\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s*(.*)$', line)
        if not m:
            continue
        opts = dict(o.split('=', 1) for o in (m.group(2) or '').strip(' []\t').split() if '=' in o)
        if m.group(1) == 'deb-src':
            srcs.add((m.group(3), m.group(4)))
        else:
            entries.append((m.group(3), m.group(4), m.group(5).split(), opts.get('signed-by', '')))
for uri, suite, comps, signed in entries:
    if (uri, suite) not in srcs:
        emit([uri], [suite], comps, signed)
sys.stdout.write("\n\n".join(out) + ("\n" if out else ""))
