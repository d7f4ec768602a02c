% -*- texinfo -*-
% @deftypefn  {} {@var{v} =} varkel (@var{text})
% @deftypefnx {} {@var{v} =} varkel (@dots{}, "Unicode", @var{tf})
% @deftypefnx {} {@var{v} =} varkel (@dots{}, "Strict", @var{tf})
% @deftypefnx {} {@var{v} =} varkel (@dots{}, "Lines", @var{tf})
% @deftypefnx {} {@var{v} =} varkel (@dots{}, "Threads", @var{n})
% Convert the JSON text @var{text} into an Octave value @var{v}.
%
% @var{text} is a character row, or a column such as
% @code{fread (fid, "*char")} gives.  Options follow as name/value pairs,
% names in any case, values true or false (default false) but for
% "Threads":
%
% @table @asis
% @item "Unicode"
% @code{\u} escapes become UTF-8 characters (a surrogate pair one
% character, a lone surrogate U+FFFD, @code{\u0000} a NUL character);
% without it each @code{\u} escape is the letter @code{X}.
% @item "Strict"
% Only JSON as RFC 8259 defines it; an error says where the text departs
% from it and what was expected there, as in @code{Invalid JSON at line 5,
% column 12 (byte 60): expected "," or "@}" after an object member.}
% (columns and bytes count from 1, bytes as @code{text(60)} does).
% Without it the tokenizer is lenient, and only the first value counts.
% @item "Lines"
% Every value of the text (a JSON Lines log), decoded as the elements of one
% array: a log of like records gives a struct array.  With "Strict", one
% value a line.
% @item "Threads"
% How many threads convert a large array (the text's, or the one holding
% most of it one level down), 1 to 64; the value is the same at every
% count.  The default is the environment variable @env{VARKEL_THREADS},
% read when the module loads, or else one thread under 8 MB and
% min (8, CPUs, MB / 4) above.  The MEX module reads the option and
% always uses one thread.
% @end table
%
% @multitable @columnfractions 0.45 0.55
% @headitem JSON value @tab Octave value
% @item object @tab 1x1 struct, one field per key
% @item array of numbers (or of booleans) @tab Nx1 double (or logical);
% @code{null} among numbers is NaN
% @item array of N equal-length arrays of numbers or booleans
% @tab N-row matrix; one more level gives an N-D array
% @item array of objects with the same keys @tab Nx1 struct array
% @item any other array @tab Nx1 cell array
% @item @code{[]} @tab 0x1 double
% @item string @tab char row vector
% @item @code{true}, @code{false} @tab logical scalar
% @item @code{null} @tab 0x0 double, @code{[]}
% @item number @tab double scalar
% @end multitable
%
% Keys become field names: ASCII letters and digits are kept, spaces and
% tabs dropped (a lower-case letter after them, once something is kept,
% upper-cased: "first name" gives @code{firstName}), every other byte is
% @code{_} (one per byte of a UTF-8 character), and @code{x} goes in front
% of a name that is empty or starts with @code{_} or a digit.  Two keys of
% one object that give one name warn @code{Duplicate key.}; the later wins.
%
% Unlike @code{jsondecode}: only the first value counts (@code{"1 2"} gives
% 1) unless "Lines" is given; without "Strict", texts that are not JSON
% decode as the tokenizer reads them (an unquoted word is judged by its
% first letter: @code{n} null, @code{t} true, @code{f} false, other words as
% @code{str2double} reads them); @code{_id} and @code{@@id} are both
% @code{x_id}; @code{[]} is 0x1; an array whose only element is a matrix
% gives that matrix transposed; four levels of arrays of numbers stay 3-D;
% @code{[[], []]} is @code{[NaN; NaN]}; like objects in other key orders are
% one struct array; numbers are rounded correctly, @code{1e400} is Inf.
%
% Errors carry the prefix @code{varkel: }.  Besides the option errors, such
% as @code{Unknown option "Foo"; the options are "Unicode", "Strict",
% "Lines" and "Threads".}, @code{Option "Strict" has no value: options come
% as pairs such as "Strict", true.}, @code{Option "Strict" must be true or
% false.}, @code{Option "Threads" must be a whole number from 1 to 64.} and
% @code{Option name expected in argument 2: options come as pairs such as
% "Strict", true.}, they are: @code{Not enough input arguments.};
% @code{Input must be a string.} (also for a char matrix of several rows and
% columns); @code{Empty JSON.} (nothing but blanks, commas and colons);
% @code{Invalid or incomplete JSON.}; @code{JSON nesting too deep.} (past
% 10,000 levels); @code{JSON text too long.} (past 2^31-1 bytes).  Strict
% errors say, after the place: @code{expected} a value, a key in double
% quotes, @code{":"}, @code{","} or the closing bracket, or the end of the
% text (of the line), @code{found} what is there; a trailing comma; single
% quotes; NaN or Infinity; an invalid number, escape or control character;
% an unterminated string; a line break inside a value of a line; nesting
% deeper than 10000 levels.  Without "Strict", @code{Unexpected backslash
% escape.} is printed for an unknown escape in an unquoted word.  Ctrl-C
% stops a decode.
%
% Examples:
%
% @example
% @group
% s = varkel ('[@{"name": "mast", "h": 10.5@}, @{"name": "buoy", "h": null@}]');
% size (s), s(2).name
% @result{} ans =
%         2   1
% @result{} ans = buoy
% varkel ('[[1, 2], [3, 4]]')
% @result{} ans =
%         1   2
%         3   4
% @end group
% @end example
%
% @example
% @group
% log = varkel (fileread ("requests.jsonl"), "Lines", true);
% varkel ('"caf\u00e9"', "Unicode", true)
% @result{} ans = café
% varkel ('@{"a": 1,@}', "Strict", true)
% @print{} error: varkel: Invalid JSON at line 1, column 8 (byte 8):
%        trailing comma before "@}".
% @end group
% @end example
% @seealso{jsondecode, fileread}
% @end deftypefn
