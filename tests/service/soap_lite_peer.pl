#!/usr/bin/perl
# An independent SOAP 1.1 peer for the interop tests: Perl SOAP::Lite writes
# rpc/encoded envelopes for our reader, and reads the envelopes our writer makes.
#
#   soap_lite_peer.pl write-request | write-response | write-fault
#       prints an envelope serialized by SOAP::Lite
#   soap_lite_peer.pl read FILE
#       deserializes the envelope in FILE and prints what SOAP::Lite understood,
#       as JSON: the call element, the headers, the parts (name and value) and
#       the fault, if any; records are objects with their class in "__class".
use strict;
use warnings;
use utf8;
use SOAP::Lite;
use JSON::PP;
use Scalar::Util qw(blessed reftype);


my $typesNs = 'urn:TestIntf';
my $serviceNs = 'urn:TestIntf-ITestService';

sub record {
    my ($code, $title) = @_;
    return SOAP::Data->type('t:TRec')->value(
        \SOAP::Data->value(SOAP::Data->name(Code => $code)->type('string'),
                           SOAP::Data->name(Title => $title)->type('string')));
}

sub writer {
    my $serializer = SOAP::Serializer->new;
    $serializer->readable(1);    # whitespace between elements, as many peers send
    $serializer->register_ns($typesNs, 't');
    return $serializer;
}

sub auth_header {
    return SOAP::Header->name(TAuthHeader => \SOAP::Data->value(
        SOAP::Data->name(Account => 'key-7')->type('string'),
        SOAP::Data->name(BaseType => 1)->type('int'),
        SOAP::Data->name(TimeStamp => '2024-03-15T10:30:00.000+03:00')->type('dateTime'),
    ))->uri($typesNs)->type('t:TAuthHeader');
}

sub params {
    # The same record twice makes SOAP::Lite send it once as a multi-reference.
    my $shared = { Code => 'S1', Title => 'Shared' };
    bless $shared, 'TShared';
    return (
        SOAP::Data->name(sText => "Сталь & <лист>")->type('string'),
        SOAP::Data->name(iNum => 42)->type('int'),
        SOAP::Data->name(Empty => '')->type('string'),
        SOAP::Data->name(Missing => undef),
        SOAP::Data->name(Rec => record('A1', 'Alpha')),
        SOAP::Data->name(Records => [ record('B2', 'Beta'), record('C3', 'Gamma') ]),
        SOAP::Data->name(Numbers => [ 3, 5, 15 ]),
        SOAP::Data->name(First => $shared),
        SOAP::Data->name(Second => $shared),
    );
}

sub plain {
    my ($value) = @_;
    my $type = reftype($value) // '';
    if ($type eq 'HASH') {
        my %copy = map { $_ => plain($value->{$_}) } keys %$value;
        $copy{__class} = blessed($value) if blessed($value);
        return \%copy;
    }
    return [ map { plain($_) } @$value ] if $type eq 'ARRAY';
    return $value;
}

sub read_envelope {
    my ($file) = @_;
    open my $in, '<:raw', $file or die "$file: $!";
    my $xml = do { local $/; <$in> };
    my $som = SOAP::Deserializer->deserialize($xml);
    my %out;
    if ($som->fault) {
        $out{fault} = { code => $som->faultcode, string => $som->faultstring };
    }
    my $call = $som->dataof('/Envelope/Body/[1]');
    $out{call} = { name => $call->name, uri => $call->uri } if $call;
    # dataof gives names and namespaces; valueof the decoded values.
    my @headers = $som->dataof('/Envelope/Header/*');
    $out{headers} = [ map { { name => $headers[$_ - 1]->name, uri => $headers[$_ - 1]->uri,
                              value => plain(scalar $som->valueof("/Envelope/Header/[$_]")) } }
                      1 .. @headers ];
    my @parts = $som->dataof('/Envelope/Body/[1]/*');
    $out{parts} = [ map { { name => $parts[$_ - 1]->name,
                            value => plain(scalar $som->valueof("/Envelope/Body/[1]/[$_]")) } }
                    1 .. @parts ];
    print JSON::PP->new->utf8->canonical->encode(\%out), "\n";
}

my $mode = shift // '';
binmode STDOUT, $mode eq 'read' ? ':raw' : ':encoding(UTF-8)';
if ($mode eq 'write-request') {
    print writer()->envelope(method => SOAP::Data->name('Process')->uri($serviceNs),
                             auth_header(), params());
} elsif ($mode eq 'write-response') {
    print writer()->envelope(response => SOAP::Data->name('ProcessResponse')->uri($serviceNs),
                             SOAP::Data->name(return => 2.5)->type('double'),
                             SOAP::Data->name(Counter => 8)->type('int'), params());
} elsif ($mode eq 'write-fault') {
    print writer()->envelope(fault => 'soap:Server', 'Сессия истекла & закрыта');
} elsif ($mode eq 'read') {
    read_envelope(shift);
} else {
    die "usage: $0 write-request|write-response|write-fault|read FILE\n";
}
